#!/usr/bin/env bash
# Follows the README on a new minimal Debian, as a new user would: in a
# minbase chroot of SUITE (bookworm, trixie or sid) with the committed
# sources, it runs the README's apt-get line, then its run command on the
# sample answers and its test command, all three read from README.md. It
# fails unless the run prints the sample run, the test command passes and
# every test it skips was skipped for a reason the README gives.
# Given workflows, it runs `.ci/run WORKFLOW...` in a clone there instead,
# as CI does on a new machine: .ci/run installs what they need itself.
# Usage: bare_machine.sh SUITE [WORKFLOW...]
#        bare_machine.sh --mirror   prints the mirror it would take
# Needs root, mmdebstrap and the Debian mirror of this machine's apt
# sources, in either form (sources.list lines or deb822 .sources files).
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"
set -o pipefail
sources=$(cd "$(dirname "$0")/.." && pwd)
readme=$sources/README.md
suite=$1
shift
workflows=("$@")

# The mirror, as apt itself reads the sources (APT_CONFIG may name
# others): the first Debian archive, a URI ending in /debian/, of a
# release that is no -updates or -security.
# shellcheck disable=SC2016 # apt fills in the fields, not the shell.
mirror=$(apt-get indextargets --no-release-info --format '$(REPO_URI) $(RELEASE)' \
  'Identifier: Packages' 2>/dev/null | awk '$1 ~ /\/debian\/$/ && $2 !~ /-/ { print $1; exit }')
if [ "$suite" = --mirror ]; then
  echo "$mirror"
  exit 0
fi

[ "$(id -u)" -eq 0 ] || skip "a chroot needs root"
mount_namespace "to enter the chroot as a container"
require mmdebstrap
git -C "$sources" rev-parse --verify -q HEAD >/dev/null ||
  skip "the sources are not a git checkout"
[ -n "$mirror" ] || skip "the apt sources of this machine name no Debian mirror"

# The README's own words: the line of the sh block that follows "Install
# what they need", and the commands of its run and test rows.
apt_line=$(awk '/Install what they need/ { after = 1 }
  after && /^```sh$/ { block = 1; next }
  block && /^```$/ { exit }
  block && /apt-get/ { print }' "$readme")
# shellcheck disable=SC2016 # The backquotes are the README's, not the shell's.
run_command=$(sed -n 's/^| run | `\(.*\)` |$/\1/p' "$readme")
# shellcheck disable=SC2016
test_command=$(sed -n 's/^| test | `\(.*\)` |$/\1/p' "$readme")
case $apt_line in "" | *$'\n'*)
  fail "README.md has no one apt-get line in the block after \"Install what they need\"" ;;
esac
[ -n "$run_command" ] || fail "README.md has no row \"| run | \`COMMAND\` |\""
[ -n "$test_command" ] || fail "README.md has no row \"| test | \`COMMAND\` |\""

# The root is on the disk, not a tmpfs: a few of them at once, with all
# that CI installs, would take gigabytes of memory. Unstable's index may
# be older than its Valid-Until, which a throwaway root can let pass.
root=$work/root
mmdebstrap --quiet --mode=root --variant=minbase \
  --aptopt='Acquire::Check-Valid-Until "false"' \
  "$suite" "$root" "deb $mirror $suite main" >"$work/mmdebstrap.log" 2>&1 ||
  fail "mmdebstrap could not make a $suite root: $(tail -n 20 "$work/mmdebstrap.log")"
if ((${#workflows[@]})); then
  # A clone, as CI makes one, with the sources' committed files.
  git clone -q --no-hardlinks "$sources" "$root/src"
else
  mkdir "$root/src"
  git -C "$sources" archive HEAD | tar -x -C "$root/src"
fi

# Runs the command in the root as in a container of its own, so that what
# it runs can make namespaces, as on a machine: in a mount and process
# namespace, the root is made a mount point and becomes the root of the
# namespace (pivot_root), with /proc of its own and the machine's /dev and
# /sys; a plain chroot could make no mount namespace nor user namespace.
# Whatever the command leaves running ends with it, or when this script is
# stopped.
# The command is run by bash at a root login, in a bare environment that
# keeps only how many jobs the caller asked for.
login=(HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8)
for variable in CMAKE_BUILD_PARALLEL_LEVEL CTEST_PARALLEL_LEVEL; do
  [ -z "${!variable-}" ] || login+=("$variable=${!variable}")
done
in_root() {
  # shellcheck disable=SC2016 # The namespace's own shell expands them.
  unshare --mount --pid --fork --kill-child bash -euo pipefail -c '
    root=$1
    shift
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount --rbind /sys "$root/sys"
    mkdir -p "$root/.host"
    cd "$root"
    pivot_root . .host
    cd /
    umount -l /.host
    rmdir /.host
    exec env -i "$@"' _ "$root" "${login[@]}" bash -c "cd /src && $1"
}

if ((${#workflows[@]})); then
  in_root "bash .ci/run ${workflows[*]}" </dev/null >"$work/ci.log" 2>&1 || {
    tail -n 80 "$work/ci.log"
    fail "on a new minimal $suite, .ci/run ${workflows[*]} failed"
  }
  # The workflows' lists of skipped tests, each with its reason. Some skip
  # for what their build is (a static program, the sanitizers); none may
  # skip for what the machine lacks, which .ci/run installs or makes.
  if grep '^skipped\.cmake: ' "$work/ci.log"; then
    fail "on a new minimal $suite, ctest did not show why tests were skipped"
  fi
  sed -n '/^Skipped, and why:$/,/^[^ ]/p' "$work/ci.log" | grep '^  ' >"$work/reasons" || true
  echo "Skipped by .ci/run ${workflows[*]} on a new minimal $suite, and why:"
  cat "$work/reasons"
  lacking=$(grep -E 'not installed|not a git checkout|command not found|needs root|no mount namespace|no pseudo-terminal|can be (made|mounted|set) |cannot turn off' \
    "$work/reasons" || true)
  [ -z "$lacking" ] ||
    fail "on a new minimal $suite, .ci/run ${workflows[*]} skipped tests for want of what it should install:
$lacking"
  exit 0
fi

in_root "$apt_line" </dev/null >"$work/apt.log" 2>&1 || {
  tail -n 30 "$work/apt.log"
  fail "on a new minimal $suite, the README's apt-get line failed: $apt_line"
}
in_root "$run_command" <<<"abc 17 1.72" >"$work/run.out" 2>"$work/run.log" || {
  tail -n 30 "$work/run.log"
  fail "on a new minimal $suite, the README's run command failed: $run_command"
}
same "$work/run.out" "$sources/tests/fixture/sample_run.txt" \
  "on a new minimal $suite, the README's run command did not print the sample run: $(cat "$work/run.out")"
in_root "$test_command" </dev/null >"$work/test.log" 2>&1 || {
  tail -n 60 "$work/test.log"
  fail "on a new minimal $suite, the README's test command failed: $test_command"
}

# Every test that ctest skipped must be in its list of skips with their
# reasons (tests/skipped.cmake), and the only reasons the README gives for
# a skip are the locales it names, which the apt-get line does not make:
# a skip for one of them, or for a locale that is not installed.
# shellcheck disable=SC2016 # The backquotes are the README's.
locales=$(grep -oE '`[A-Za-z_]+\.UTF-8`' "$readme" | tr -d '`' | sort -u)
sed -En 's/^[[:space:]]*[0-9]+ - (.*) \(Skipped\)$/\1/p' "$work/test.log" >"$work/skipped"
sed -n '/^Skipped, and why:$/,/^[^ ]/s/^  \([^:]*\): \(.*\)/\1\t\2/p' \
  "$work/test.log" >"$work/reasons"
if [ -s "$work/reasons" ]; then
  echo "Skipped on a new minimal $suite, and why:"
  sed 's/\t/: /; s/^/  /' "$work/reasons"
fi
unexpected=""
while IFS= read -r name; do
  reason=$(awk -F '\t' -v name="$name" '$1 == name { print $2 }' "$work/reasons")
  known=""
  case $reason in *"locale is not installed"*) known=yes ;; esac
  for locale in $locales; do
    case $reason in *"$locale"*) known=yes ;; esac
  done
  [ -n "$known" ] || unexpected+="  $name: ${reason:-no reason shown}"$'\n'
done <"$work/skipped"
[ -z "$unexpected" ] ||
  fail "on a new minimal $suite, the README's steps skip tests for reasons it does not give:"$'\n'"$unexpected"
