#!/usr/bin/env bash
# A check that needs a mount namespace, run where none can be made, as in a
# chroot: it must skip and say why, not fail. An unshare of this check's own
# comes first in PATH and fails as unshare does there.
# Usage: no_namespace.sh SCRIPT ARGUMENT...
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"

[ "$(id -u)" -eq 0 ] || skip "the checks that make a mount namespace do so as root only"
mkdir "$work/bin"
cat >"$work/bin/unshare" <<'END'
#!/bin/sh
echo "unshare: cannot change root filesystem propagation: Invalid argument" >&2
exit 1
END
chmod +x "$work/bin/unshare"
status=0
PATH=$work/bin:$PATH bash "$@" >"$work/log" 2>&1 || status=$?
if [ "$status" -ne 77 ] ||
  ! grep -q '^skipped: no mount namespace can be made here, .*cannot change root filesystem propagation' "$work/log"; then
  fail "without a mount namespace, ${1##*/} ended with status $status and not a skip that says why:
$(cat "$work/log")"
fi
