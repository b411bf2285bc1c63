#!/usr/bin/env bash
# Runs each row of the README's table of answers.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
rows=0
while IFS='|' read -r _ input student _; do
  input=${input# } input=${input% } student=${student# } student=${student% }
  if [ "$input" = nothing ]; then
    typed=""
  elif [[ $input =~ ^\`([^\`]*)\` ]]; then
    typed=${BASH_REMATCH[1]}
  else
    fail "the answers table's input '$input' is neither 'nothing' nor in backticks"
  fi
  status=0
  printf '%s' "$typed" | scheda >"$work/out" || status=$?
  [ "$status" -eq 0 ] || fail "the answers table's input '$input' made the program exit $status"
  [ "$(wc -l <"$work/out")" -eq 10 ] || fail "the answers table's input '$input' gave $(wc -l <"$work/out") lines, not ten"
  shown=$(tail -n 4 "$work/out" | awk 'NR > 1 { printf ", " } { printf "%s", $0 }')
  [ "$shown" = "$student" ] ||
    fail "the answers table shows '$student' for $input, but the program shows '$shown'"
  rows=$((rows + 1))
done < <(awk '
  /^\| input \| student lines \(name, age, height, surname\) \|$/ { table = 1; next }
  table && /^\|---/ { next }
  table && /^\|/ { print; next }
  { table = 0 }' "$readme")
[ "$rows" -gt 0 ] || fail "README.md has no table headed '| input | student lines (name, age, height, surname) |'"
