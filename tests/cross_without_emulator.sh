#!/usr/bin/env bash
# A cross build on a machine without qemu: configuring, building and
# packaging work, and cross.sh skips what would run the program, saying so;
# then qemu installed after that: the build runs the program under it.
# Usage: cross_without_emulator.sh ARCH RUNNER
# qemu is hidden in a mount namespace of this check alone, which needs root.
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"
cd "$(dirname "$0")/.."

[ "$(id -u)" -eq 0 ] || skip "hiding qemu needs root"
mount_namespace "to hide qemu in"
compiler=$(dpkg-architecture -a"$1" -qDEB_HOST_GNU_TYPE 2>/dev/null)-g++
require "$compiler"

status=0
# shellcheck disable=SC2016 # The namespace's own shell expands them.
unshare --mount bash -euo pipefail -c '
  for qemu in /usr/bin/qemu-*; do mount --bind /dev/null "$qemu"; done
  bash tests/cross.sh "$1" "$2" "build/release-$1-without-qemu"' _ "$1" "$2" \
  >"$work/log" 2>&1 || status=$?
[ "$status" -eq 77 ] || fail "without qemu, cross.sh ended with status $status:
$(cat "$work/log")"
grep -q "^skipped: $1: built, packaged and checked, but not run" "$work/log" ||
  fail "cross.sh did not say what it skipped: $(cat "$work/log")"
ls "build/release-$1-without-qemu"/scheda_*_"$1".deb >/dev/null ||
  fail "no package was made without qemu"

# Outside the namespace qemu is back, as if installed after the build was
# configured: the build's commands look it up when they run, so they run
# the program without configuring again.
compgen -G '/usr/bin/qemu-*' >/dev/null ||
  skip "without qemu: checked; with qemu installed after configuring: not checked, as qemu-user is not installed here"
emulated=build/release-$1-without-qemu/app/scheda-emulated
status=0
echo abc 17 1.72 | "$emulated" >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 0 ] ||
  fail "with qemu installed after configuring, $emulated ended with status $status: $(cat "$work/err")"
same "$work/out" tests/fixture/sample_run.txt \
  "with qemu installed after configuring, $emulated did not write the ten lines of tests/fixture/sample_run.txt: $(cat "$work/out")"
