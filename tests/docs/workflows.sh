#!/usr/bin/env bash
# Checks CONTRIBUTING's table of workflows against the presets' workflows,
# in the order .ci/run runs them.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
heading=$(grep -nxF "## Workflows" "$contributing" | head -n 1 | cut -d : -f 1) ||
  fail "CONTRIBUTING.md has no section '## Workflows'"
section "$contributing" "## Workflows" >"$work/section"
# The first column of the table headed "| workflow |", each with its line
# in CONTRIBUTING.md, as "LINE WORKFLOW".
# shellcheck disable=SC2016 # The backticks are Markdown's.
awk -v heading="$heading" '/^[|] workflow [|]/ { table = 1; print heading + NR, "|"; next }
  table && /^[|]/ { print heading + NR, $0; next } { table = 0 }' "$work/section" |
  sed -n 's/^\([0-9]*\) | `\([^`]*\)` |.*/\1 \2/p; s/^\([0-9]*\) |$/\1 |/p' >"$work/rows"
top=$(sed -n 's/^\([0-9]*\) |$/\1/p' "$work/rows" | head -n 1)
sed -i '/ |$/d' "$work/rows"
cut -d ' ' -f 2 "$work/rows" >"$work/table"
[ -s "$work/table" ] || fail "CONTRIBUTING.md's '## Workflows' has no table of workflows"
(cd "$sources" && "$cmake" --list-presets=workflow) |
  sed -n 's/^ *"\([^"]*\)".*/\1/p' >"$work/presets"
[ -s "$work/presets" ] || fail "cmake --list-presets=workflow lists no workflow"
declare -A seen=()
while read -r line workflow; do
  [ -z "${seen[$workflow]:-}" ] ||
    mismatch "CONTRIBUTING.md:$line" "the table of workflows names $workflow again, as on line ${seen[$workflow]}"
  seen[$workflow]=$line
  grep -qxF "$workflow" "$work/presets" ||
    mismatch "CONTRIBUTING.md:$line" "the table of workflows names $workflow, which CMakePresets.json lacks"
done <"$work/rows"
while read -r workflow; do
  mismatch "CONTRIBUTING.md:$top" "the table of workflows lacks $workflow of CMakePresets.json"
done < <(sort "$work/table" | comm -13 - <(sort "$work/presets"))
# .ci/run runs them all in the table's order: the one it names first,
# then the others in the presets' order.
# shellcheck disable=SC2016 # The command substitution is .ci/run's.
grep -qF -- '$(cmake --list-presets=workflow)' "$sources/.ci/run" ||
  fail ".ci/run does not take its workflows from cmake --list-presets=workflow"
first=$(sed -n 's/^workflows=(\([^ )]*\))$/\1/p' "$sources/.ci/run")
[ -n "$first" ] || fail ".ci/run names no workflow to run first, as workflows=(NAME)"
{ echo "$first"; grep -vxF "$first" "$work/presets"; } >"$work/ci"
# Each row in the order .ci/run runs them, of the workflows both know.
grep -xFf "$work/table" "$work/ci" >"$work/order" || true
grep -nxFf "$work/ci" "$work/table" | cut -d : -f 1 >"$work/known" || true
n=0
while read -r index; do
  n=$((n + 1))
  read -r line workflow < <(sed -n "${index}p" "$work/rows")
  expected=$(sed -n "${n}p" "$work/order")
  [ "$workflow" = "$expected" ] ||
    mismatch "CONTRIBUTING.md:$line" "the table names $workflow here, where .ci/run runs $expected ($(joined <"$work/ci")in that order)"
done <"$work/known"
