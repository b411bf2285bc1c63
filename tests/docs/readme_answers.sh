#!/usr/bin/env bash
# Runs each row of the README's table of answers, naming each row whose
# student lines are not the program's by its line.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
rows=0
while IFS='|' read -r line _ input student _; do
  place=README.md:$line
  input=${input# } input=${input% } student=${student# } student=${student% }
  if [ "$input" = nothing ]; then
    typed=""
  elif [[ $input =~ ^\`([^\`]*)\` ]]; then
    typed=${BASH_REMATCH[1]}
  else
    mismatch "$place" "the answers table's input '$input' is neither 'nothing' nor in backticks"
    continue
  fi
  rows=$((rows + 1))
  status=0
  printf '%s' "$typed" | scheda >"$work/out" || status=$?
  if [ "$status" -ne 0 ]; then
    mismatch "$place" "the answers table's input '$input' made the program exit $status"
  elif [ "$(wc -l <"$work/out")" -ne 10 ]; then
    mismatch "$place" "the answers table's input '$input' gave $(wc -l <"$work/out") lines, not ten"
  else
    shown=$(tail -n 4 "$work/out" | awk 'NR > 1 { printf ", " } { printf "%s", $0 }')
    [ "$shown" = "$student" ] ||
      mismatch "$place" "the answers table shows '$student' for $input, but the program shows '$shown'"
  fi
done < <(awk '
  /^\| input \| student lines \(name, age, height, surname\) \|$/ { table = 1; next }
  table && /^\|---/ { next }
  table && /^\|/ { print NR "|" $0; next }
  { table = 0 }' "$readme")
[ "$rows" -gt 0 ] || fail "README.md has no table headed '| input | student lines (name, age, height, surname) |'"
