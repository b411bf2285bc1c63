#!/usr/bin/env bash
# Follows the README on a new minimal Debian, as a new user would: in a
# minbase chroot of SUITE (bookworm, trixie or sid) with the committed
# sources, it runs every apt-get line of the README's sh blocks, then its
# run command on the sample answers and its test command, all read from
# README.md. It fails unless the run prints the sample run, the test
# command passes and every test it skips was skipped for a reason the
# README gives. With --package, it then runs the README's block of the
# package workflow, which installs the .deb, and fails when a test of the
# workflow is skipped for want of a tool or when `man scheda` does not
# show the page.
# Given workflows, it runs `.ci/run WORKFLOW...` in a clone there instead,
# as CI does on a new machine: .ci/run installs what they need itself.
# Then each plain.KIND given builds as the plain workflow's test of that
# name does (plain_build.sh KIND), with the tools .ci/run installed.
# Usage: bare_machine.sh SUITE [--package]
#        bare_machine.sh SUITE WORKFLOW... [plain.KIND...]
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
package=""
workflows=()
kinds=()
for step; do
  case $step in
    --package) package=yes ;;
    plain.*) kinds+=("${step#plain.}") ;;
    *) workflows+=("$step") ;;
  esac
done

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
require git "it takes the committed sources"
git -C "$sources" rev-parse --verify -q HEAD >/dev/null ||
  skip "the sources are not a git checkout"
[ -n "$mirror" ] || skip "the apt sources of this machine name no Debian mirror"

if ((${#workflows[@]})); then
  [ -z "$package" ] || fail "--package is a step of the README's, not of .ci/run"
else
  ((${#kinds[@]} == 0)) ||
    fail "plain.${kinds[0]} needs a workflow before it, whose .ci/run installs its tools"
fi

# The README's own words: every apt-get line of its sh blocks but the one
# that runs the package workflow, that block's lines, which install the
# .deb it makes, and the commands of its run and test rows.
awk '/^```sh$/ { block++; inside = 1; next }
  inside && /^```$/ { inside = 0; next }
  inside { print block "\t" $0 }' "$readme" >"$work/blocks"
package_block=$(awk -F '\t' '$2 == "cmake --workflow --preset package" { print $1; exit }' "$work/blocks")
apt_lines=$(awk -F '\t' -v block="$package_block" '$1 != block && $2 ~ /^apt-get / { print $2 }' "$work/blocks")
package_lines=$(awk -F '\t' -v block="$package_block" '$1 == block { print $2 }' "$work/blocks")
# shellcheck disable=SC2016 # The backquotes are the README's, not the shell's.
run_command=$(sed -n 's/^| run | `\(.*\)` |$/\1/p' "$readme")
# shellcheck disable=SC2016
test_command=$(sed -n 's/^| test | `\(.*\)` |$/\1/p' "$readme")
[ -n "$apt_lines" ] || fail "README.md has no apt-get line in its sh blocks"
[ -n "$package_block" ] || [ -z "$package" ] ||
  fail "README.md has no sh block with the line \"cmake --workflow --preset package\""
[ -n "$run_command" ] || fail "README.md has no row \"| run | \`COMMAND\` |\""
[ -n "$test_command" ] || fail "README.md has no row \"| test | \`COMMAND\` |\""
# The page's NAME line as man shows it: the name, a dash and what it does.
summary=$(sed -n '/^\.SH NAME$/ { n; s/^scheda \\- //p; }' "$sources/doc/scheda.1.in")
[ -n "$summary" ] || fail "doc/scheda.1.in has no line \"scheda \\- ...\" after .SH NAME"

# The root is on the disk, not a tmpfs: a few of them at once, with all
# that CI installs, would take gigabytes of memory. Unstable's index may
# be older than its Valid-Until, which a throwaway root can let pass.
root=$work/root
mmdebstrap --quiet --mode=root --variant=minbase \
  --aptopt='Acquire::Check-Valid-Until "false"' \
  "$suite" "$root" "deb $mirror $suite main" >"$work/mmdebstrap.log" 2>&1 ||
  fail "mmdebstrap could not make a $suite root: $(tail -n 20 "$work/mmdebstrap.log")"
if ((${#workflows[@]})) || [ -n "$package" ]; then
  # A clone, as CI and the packager make one, with the sources' committed
  # files: the package checks build clones of it.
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
# /dev/shm is a tmpfs of its own, as on a machine, where the checks that
# build on a tmpfs may build, whatever the machine's /dev/shm holds.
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
    mount -t tmpfs -o nosuid,nodev,mode=1777 shm "$root/dev/shm"
    mount --rbind /sys "$root/sys"
    mkdir -p "$root/.host"
    cd "$root"
    pivot_root . .host
    cd /
    umount -l /.host
    rmdir /.host
    exec env -i "$@"' _ "$root" "${login[@]}" bash -c "cd /src && $1"
}

# What went wrong, each told at the end, so that one run shows them all.
problems=()

# Adds to the problems each test that the ctest runs in the log $1 ($2
# says whose) skipped for want of what the machine lacks: some skip for
# what their build is (a static program, the sanitizers), none may skip
# for a tool or a right that the steps before should have given. A
# reason that the extended regular expression $3 matches is let pass.
lacking_in() {
  local lacking
  if grep '^skipped\.cmake: ' "$1"; then
    problems+=("ctest did not show why $2 skipped tests")
  fi
  sed -n '/^Skipped, and why:$/,/^[^ ]/p' "$1" | grep '^  ' >"$work/reasons" || true
  echo "Skipped by $2 on a new minimal $suite, and why:"
  cat "$work/reasons"
  lacking=$(grep -vE "${3:-^$}" "$work/reasons" |
    grep -E 'not installed|not a git checkout|command not found|needs root|no mount namespace|no pseudo-terminal|can be (made|mounted|set) |cannot turn off' || true)
  [ -z "$lacking" ] ||
    problems+=("$2 skipped tests for want of what the machine should have:"$'\n'"$lacking")
}

# Shows why the step whose output is in the log $1 failed: the output of
# each test that ctest gave as failed, else the end of the log. Adds to
# the problems that the step $2 failed, naming the failed tests.
failed() {
  local tests
  # shellcheck disable=SC2016 # The patterns are awk's.
  awk '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: .*\*\*\*/ && !/\*\*\*Skipped/ { show = 1; print; next }
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / || /^ +Start +[0-9]+: / { show = 0 }
    show' "$1" | head -n 400 >"$work/failures"
  if [ -s "$work/failures" ]; then
    cat "$work/failures"
  else
    tail -n 40 "$1"
  fi
  tests=$(sed -n '/^The following tests FAILED:$/,/^[^\t]/ s/^\t *[0-9]\{1,\} - \([^ ]*\) (.*/\1/p' "$1" |
    paste -sd ' ' -)
  problems+=("$2 failed${tests:+, failing $tests}")
}

# Fails with every problem, one a line, when there are any.
report() {
  local problem list=""
  for problem in "${problems[@]}"; do list+="  $problem"$'\n'; done
  [ -z "$list" ] || fail "on a new minimal $suite:"$'\n'"${list%$'\n'}"
}

# The checks that build on a tmpfs need one there.
in_root 'stat -f -c %T /dev/shm' </dev/null >"$work/shm" 2>&1 || true
[ "$(cat "$work/shm")" = tmpfs ] ||
  fail "on a new minimal $suite, /dev/shm is no tmpfs: $(cat "$work/shm")"

if ((${#workflows[@]})); then
  # The plain builds run even where a workflow failed: they check other
  # faults, and their tools are installed first.
  in_root "bash .ci/run ${workflows[*]}" </dev/null >"$work/ci.log" 2>&1 ||
    failed "$work/ci.log" ".ci/run ${workflows[*]}"
  lacking_in "$work/ci.log" ".ci/run ${workflows[*]}"
  for kind in "${kinds[@]}"; do
    in_root "bash tests/plain_build.sh $kind" </dev/null >"$work/plain.log" 2>&1 ||
      failed "$work/plain.log" "the plain build $kind (plain_build.sh $kind)"
    lacking_in "$work/plain.log" "the plain build $kind"
  done
  report
  exit 0
fi

while IFS= read -r line; do
  in_root "$line" </dev/null >>"$work/apt.log" 2>&1 || {
    tail -n 30 "$work/apt.log"
    fail "on a new minimal $suite, the README's apt-get line failed: $line"
  }
done <<<"$apt_lines"
if ! in_root "$run_command" <<<"abc 17 1.72" >"$work/run.out" 2>"$work/run.log"; then
  tail -n 30 "$work/run.log"
  problems+=("the README's run command failed: $run_command")
elif ! cmp -s "$work/run.out" "$sources/tests/fixture/sample_run.txt"; then
  problems+=("the README's run command did not print the sample run: $(cat "$work/run.out")")
fi
in_root "$test_command" </dev/null >"$work/test.log" 2>&1 ||
  failed "$work/test.log" "the README's test command, $test_command,"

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
# The same reasons as an extended regular expression, for the package
# workflow's skips.
readme_reasons="locale is not installed"
for locale in $locales; do readme_reasons+="|${locale//./\\.} is not installed"; done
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
  problems+=("the README's steps skip tests for reasons it does not give:"$'\n'"${unexpected%$'\n'}")

# The package workflow and the install of its .deb, line by line as the
# README has them; a line runs even where one before it failed, as the
# .deb may be made and the man page shown where a test failed. Then the
# page, which man shows by name.
if [ -n "$package" ]; then
  while IFS= read -r line; do
    in_root "$line" </dev/null >"$work/package.log" 2>&1 ||
      failed "$work/package.log" "the README's package command, $line,"
    case $line in "cmake --workflow "*) lacking_in "$work/package.log" "the README's $line" "$readme_reasons" ;; esac
  done <<<"$package_lines"
  if ! in_root 'man -P cat scheda' </dev/null >"$work/man.out" 2>&1; then
    problems+=("man scheda failed: $(head -n 5 "$work/man.out")")
  else
    name_line=$(sed -n '/^NAME$/ { n; p; q; }' "$work/man.out")
    [[ $name_line =~ ^\ +scheda\ .{1,3}\ (.*)$ && ${BASH_REMATCH[1]} == "$summary" ]] ||
      problems+=("man scheda did not show the page's NAME line: $(head -n 10 "$work/man.out")")
  fi
fi
report
