#!/usr/bin/env bash
# Checks CONTRIBUTING's table of workflows against the presets' workflows,
# in the order .ci/run runs them.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
section "$contributing" "## Workflows" >"$work/section"
# The first column of the table headed "| workflow |".
# shellcheck disable=SC2016 # The backticks are Markdown's.
awk '/^[|] workflow [|]/ { table = 1; next } table && /^[|]/ { print; next } { table = 0 }' "$work/section" |
  sed -n 's/^| `\([^`]*\)` |.*/\1/p' >"$work/table"
[ -s "$work/table" ] || fail "CONTRIBUTING.md's '## Workflows' has no table of workflows"
(cd "$sources" && "$cmake" --list-presets=workflow) |
  sed -n 's/^ *"\([^"]*\)".*/\1/p' >"$work/presets"
[ -s "$work/presets" ] || fail "cmake --list-presets=workflow lists no workflow"
missing=$(sort "$work/table" | comm -13 - <(sort "$work/presets") | joined)
extra=$(sort "$work/table" | comm -23 - <(sort "$work/presets") | joined)
[ -z "$extra" ] || fail "CONTRIBUTING.md's table names workflows that CMakePresets.json lacks: ${extra% }"
[ -z "$missing" ] || fail "CONTRIBUTING.md's table lacks the workflows ${missing% } of CMakePresets.json"
[ "$(sort "$work/table" | uniq -d)" = "" ] || fail "CONTRIBUTING.md's table names a workflow twice"
# .ci/run runs them all in the table's order: the one it names first,
# then the others in the presets' order.
# shellcheck disable=SC2016 # The command substitution is .ci/run's.
grep -qF -- '$(cmake --list-presets=workflow)' "$sources/.ci/run" ||
  fail ".ci/run does not take its workflows from cmake --list-presets=workflow"
first=$(sed -n 's/^workflows=(\([^ )]*\))$/\1/p' "$sources/.ci/run")
[ -n "$first" ] || fail ".ci/run names no workflow to run first, as workflows=(NAME)"
{ echo "$first"; grep -vxF "$first" "$work/presets"; } >"$work/ci"
cmp -s "$work/ci" "$work/table" ||
  fail ".ci/run runs the workflows '$(joined <"$work/ci")', not CONTRIBUTING.md's '$(joined <"$work/table")' in that order"
