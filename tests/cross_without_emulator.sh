#!/usr/bin/env bash
# A cross build on a machine without qemu: configuring, building and
# packaging work, and cross.sh skips what would run the program, saying so.
# Usage: cross_without_emulator.sh ARCH RUNNER
# qemu is hidden in a mount namespace of this check alone, which needs root.
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"
cd "$(dirname "$0")/.."

[ "$(id -u)" -eq 0 ] || skip "hiding qemu needs root"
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
