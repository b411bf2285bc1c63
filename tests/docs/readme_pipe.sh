#!/usr/bin/env bash
# Runs each README example that feeds the program through a pipe.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
count=$(blocks text <"$readme")
examples=0
for ((n = 1; n <= count; n++)); do
  first=$(head -n 1 "$work/text.$n")
  case $first in '$ '*'| scheda') ;; *) continue ;; esac
  tail -n +2 "$work/text.$n" >"$work/lines"
  line=$(line_of "$readme" "$work/text.$n")
  piped "${first#\$ }" "$work/lines" "the README's example '$first'" "$readme" "$line"
  examples=$((examples + 1))
done
[ "$examples" -gt 0 ] || fail "README.md has no text block that starts '\$ ... | scheda'"
