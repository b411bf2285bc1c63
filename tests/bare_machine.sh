#!/usr/bin/env bash
# Follows the README on a new minimal Debian 12, as a new user would: in a
# minbase bookworm chroot on a tmpfs, with the committed sources, it runs
# the README's apt-get line and then its test command, both read from
# README.md. It fails unless the test command passes and every test it
# skips was skipped for a reason the README gives. Needs root, mmdebstrap
# and the Debian mirror of this machine's apt sources.
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"
set -o pipefail
sources=$(cd "$(dirname "$0")/.." && pwd)
readme=$sources/README.md
mirror=/etc/apt/sources.list.d/debian.sources

[ "$(id -u)" -eq 0 ] || skip "a chroot needs root"
require mmdebstrap
[ -f "$mirror" ] || skip "$mirror, the apt sources the chroot uses, is missing"
unshare --mount true 2>/dev/null || skip "no mount namespace can be made here"
git -C "$sources" rev-parse --verify -q HEAD >/dev/null ||
  skip "the sources are not a git checkout"

# The README's own words: the line of the sh block that follows "install
# what the two commands below need", and the command of its test row.
apt_line=$(awk '/install what the two commands below need/ { after = 1 }
  after && /^```sh$/ { block = 1; next }
  block && /^```$/ { exit }
  block && /apt-get/ { print }' "$readme")
# shellcheck disable=SC2016 # The backquotes are the README's, not the shell's.
test_command=$(sed -n 's/^| test | `\(.*\)` |$/\1/p' "$readme")
case $apt_line in "" | *$'\n'*)
  fail "README.md has no one apt-get line in the block after \"install what the two commands below need\"" ;;
esac
[ -n "$test_command" ] || fail "README.md has no row \"| test | \`COMMAND\` |\""

git -C "$sources" archive -o "$work/sources.tar" HEAD
mkdir "$work/root"
# The chroot is a tmpfs of a private mount namespace, so that it is gone
# with the namespace, and its root is a mount point, as a machine's is.
# The hooks, run by sh, take the README's steps as root at a login, in a
# bare environment; mmdebstrap mounts /dev, /proc and /sys for them.
export apt_line test_command work
export login="HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin"
# shellcheck disable=SC2016 # The hooks expand them.
unshare --mount bash -c 'mount -t tmpfs tmpfs "$0" && exec "$@"' "$work/root" \
  mmdebstrap --quiet --mode=root --variant=minbase \
  --customize-hook='mkdir "$1/src"' \
  --customize-hook="tar-in $work/sources.tar /src" \
  --customize-hook='chroot "$1" env -i $login bash -c "cd /src && $apt_line" \
    </dev/null >"$work/apt.log" 2>&1 || { tail -n 30 "$work/apt.log"; exit 1; }' \
  --customize-hook='chroot "$1" env -i $login bash -c "cd /src && $test_command" \
    </dev/null >"$work/test.log" 2>&1 || echo failed >"$work/failed"' \
  bookworm "$work/root" "$mirror" ||
  fail "the chroot or the README's apt-get line failed"

if [ -e "$work/failed" ]; then
  tail -n 60 "$work/test.log"
  fail "the README's test command failed on a new machine: $test_command"
fi
# Every test that ctest skipped must be in its list of skips with their
# reasons (tests/skipped.cmake), and the only reasons the README gives for
# a skip are the locales it names, which the apt-get line does not make.
# shellcheck disable=SC2016 # The backquotes are the README's.
locales=$(grep -oE '`[A-Za-z_]+\.UTF-8`' "$readme" | tr -d '`' | sort -u)
sed -En 's/^[[:space:]]*[0-9]+ - (.*) \(Skipped\)$/\1/p' "$work/test.log" >"$work/skipped"
sed -n '/^Skipped, and why:$/,/^[^ ]/s/^  \([^:]*\): \(.*\)/\1\t\2/p' \
  "$work/test.log" >"$work/reasons"
if [ -s "$work/reasons" ]; then
  echo "Skipped on the new machine, and why:"
  sed 's/\t/: /; s/^/  /' "$work/reasons"
fi
unexpected=""
while IFS= read -r name; do
  reason=$(awk -F '\t' -v name="$name" '$1 == name { print $2 }' "$work/reasons")
  known=""
  for locale in $locales; do
    case $reason in *"$locale"*) known=yes ;; esac
  done
  [ -n "$known" ] || unexpected+="  $name: ${reason:-no reason shown}"$'\n'
done <"$work/skipped"
[ -z "$unexpected" ] ||
  fail "on a new machine, the README's steps skip tests for reasons it does not give:"$'\n'"$unexpected"
