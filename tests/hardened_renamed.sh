#!/usr/bin/env bash
# Checks that hardened.sh fails, naming why, on a copy of PROGRAM whose
# symbols no longer name dialogo(): the checks that read dialogo() must not
# pass on a program they cannot see.
# Usage: hardened_renamed.sh PROGRAM
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"
command -v objcopy >/dev/null || skip "objcopy is not installed"
objcopy --redefine-sym _Z7dialogov=_Z7renamedv "$1" "$work/renamed"
if output=$(bash "$(dirname "$0")/hardened.sh" "$work/renamed" 2>&1); then
  fail "hardened.sh passed a program without dialogo(): $output"
fi
grep -qF 'no dialogo()' <<<"$output" || fail "hardened.sh failed for another reason: $output"
