#!/usr/bin/env bash
# Checks CONTRIBUTING's table of timeouts against the test presets' timeouts
# and the tests' TIMEOUT properties.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
# The table's rows, as "LINE SECONDS ADDED NAME...": LINE is the row's in
# CONTRIBUTING.md; ADDED is "+" where the timeout is a run time plus
# SECONDS, else "-"; the names are the backticked ones of the first column,
# or "every" for every test. The table's heading is $top.
heading=$(grep -nxF "## Workflows" "$contributing" | head -n 1 | cut -d : -f 1) ||
  fail "CONTRIBUTING.md has no section '## Workflows'"
top=$(grep -nxF "| tests | timeout |" "$contributing" | head -n 1 | cut -d : -f 1) ||
  fail "CONTRIBUTING.md's '## Workflows' has no table headed '| tests | timeout |'"
section "$contributing" "## Workflows" | awk -F ' *[|] *' -v heading="$heading" '
  /^[|] tests [|] timeout [|]$/ { table = 1; next }
  table && /^[|]---/ { next }
  table && /^[|]/ {
    if ($3 ~ /^[0-9]+ s$/) { seconds = $3; added = "-" }
    else if ($3 ~ /^its run time \+ [0-9]+ s$/) { seconds = $3; sub(/^its run time \+ /, "", seconds); added = "+" }
    else { print heading + NR, "bad", $3; next }
    sub(/ s$/, "", seconds)
    names = ""
    if ($2 == "every test") names = " every"
    rest = $2
    while (match(rest, /`[^`]*`/)) { names = names " " substr(rest, RSTART + 1, RLENGTH - 2); rest = substr(rest, RSTART + RLENGTH) }
    print heading + NR, seconds, added names
    next
  }
  { table = 0 }' >"$work/rows"
[ -s "$work/rows" ] || fail "CONTRIBUTING.md's '## Workflows' has no table headed '| tests | timeout |'"
while read -r line _ given; do
  mismatch "CONTRIBUTING.md:$line" "the timeout '$given' is neither 'N s' nor 'its run time + N s'"
done < <(grep '^[0-9]* bad ' "$work/rows")
sed -i '/^[0-9]* bad /d' "$work/rows"
# The test presets' timeouts, each resolved through what it inherits.
cat >"$work/presets.cmake" <<'EOF'
file(READ "${presets}" json)
string(JSON count LENGTH "${json}" testPresets)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON name GET "${json}" testPresets ${i} name)
  string(JSON hidden ERROR_VARIABLE none GET "${json}" testPresets ${i} hidden)
  string(JSON parent ERROR_VARIABLE none GET "${json}" testPresets ${i} inherits)
  string(JSON timeout ERROR_VARIABLE none GET "${json}" testPresets ${i} execution timeout)
  message("${name} ${hidden} ${parent} ${timeout}")
endforeach()
EOF
"$cmake" -Dpresets="$sources/CMakePresets.json" -P "$work/presets.cmake" 2>&1 >/dev/null |
  sed "s/[^ ]*-NOTFOUND/-/g" >"$work/presets" || fail "CMakePresets.json could not be read"
resolve() {
  local name hidden parent timeout
  read -r name hidden parent timeout < <(grep "^$1 " "$work/presets")
  if [ "$timeout" = - ] && [ "$parent" != - ]; then resolve "$parent"; else echo "$timeout"; fi
}
default=$(resolve base)
[[ $default =~ ^[0-9]+$ ]] || fail "the base test preset has no timeout"
# The tests' names, as patterns with * for what CMake fills in, and
# their TIMEOUT properties, from every CMakeLists.txt.
find "$sources" -path "$sources/build" -prune -o -path "$sources/.git" -prune -o \
  -name CMakeLists.txt -print0 | sort -z | xargs -0 cat | joined >"$work/cmake"
grep -oE '(add_test\(NAME|scheda_add_tool_test\() *[^ )]+' "$work/cmake" |
  sed -E 's/.*[( ]//; s/\$\{[^}]*\}/*/g' | sort -u >"$work/tests"
grep -oE 'set_tests_properties\([^)]*\)' "$work/cmake" | grep ' TIMEOUT ' |
  while read -r call; do
    listed=${call#set_tests_properties(}
    listed=${listed%% PROPERTIES*}
    timeout=${call#* TIMEOUT }
    timeout=${timeout%%[ )]*}
    for name in $listed; do
      echo "$(sed -E 's/\$\{[^}]*\}/*/g' <<<"$name") $timeout"
    done
  done >"$work/timed"
# A row's name covers a test when the test's name is it, matches it as a
# pattern, or starts with it and a dot (a workflow's tests); the row of
# the longest name that covers a test gives its timeout.
covers() {
  # shellcheck disable=SC2053 # The row's name is a pattern.
  [[ $2 == $1 || $1 == "$2" || $2 == "$1".* ]]
}
# Prints "SECONDS ADDED LINE", LINE being the row's, or the table's
# heading's where the base preset's timeout is the test's.
timeout_of() {
  local line seconds added names name best="" given="$default - $top"
  while read -r line seconds added names; do
    for name in $names; do
      if covers "$name" "$1" && [ ${#name} -gt ${#best} ]; then
        best=$name given="$seconds $added $line"
      fi
    done
  done <"$work/rows"
  echo "$given"
}
# A row's timeout, $1 seconds, or a run time plus them where $2 is "+",
# as the table writes it.
given() {
  if [ "$2" = + ]; then echo "its run time + $1 s"; else echo "$1 s"; fi
}
# The TIMEOUT of the test $1, where one is set: either name may be a
# pattern of the other, where no name is the same. A timed name that is a
# test of its own (plain.bare_machine) times that test alone, not a
# pattern that covers it (plain.*).
timed() {
  local name timeout
  awk -v test="$1" '$1 == test { print $2; found = 1; exit } END { exit !found }' "$work/timed" && return
  while read -r name timeout; do
    # shellcheck disable=SC2053 # Each name is a pattern.
    if [[ $1 == $name ]] || { [[ $name == $1 ]] && ! grep -qxF "$name" "$work/tests"; }; then
      echo "$timeout"
      return
    fi
  done <"$work/timed"
}
grep -qE "^[0-9]+ $default - every\$" "$work/rows" ||
  mismatch "CONTRIBUTING.md:$top" "the table of timeouts does not give every test the base test preset's $default s"
# Each row's name is a workflow whose test preset has that timeout, or
# covers a test of the sources.
while read -r line seconds added names; do
  for name in $names; do
    [ "$name" != every ] || continue
    if grep -q "^$name " "$work/presets"; then
      [ "$added $(resolve "$name")" = "- $seconds" ] ||
        mismatch "CONTRIBUTING.md:$line" "it gives the $name workflow $seconds s, but its test preset has $(resolve "$name")"
    else
      found=""
      while read -r test; do covers "$name" "$test" && found=yes; done <"$work/tests"
      [ -n "$found" ] || mismatch "CONTRIBUTING.md:$line" "it gives $name a timeout, but no test of the sources is $name"
    fi
  done
done <"$work/rows"
# Each timeout that a test preset sets, the table gives its workflow.
while read -r name hidden _ timeout; do
  [ "$hidden" = ON ] || [ "$timeout" = - ] || [ "$timeout" = "$default" ] && continue
  read -r seconds added line < <(timeout_of "$name")
  [ "$seconds $added" = "$timeout -" ] ||
    mismatch "CONTRIBUTING.md:$line" "the $name test preset's timeout is $timeout s, which the table of timeouts does not give it"
done <"$work/presets"
# Each test's TIMEOUT, a number or a run time plus some seconds
# (math(EXPR var "${..._SECONDS} + N")), is the one the table gives it;
# a test without one has the table's timeout of its workflow or of every
# test.
while read -r test; do
  # A test named by its executable alone is the program tests', untimed.
  [ "$test" != "*" ] || continue
  read -r seconds added line < <(timeout_of "$test")
  timeout=$(timed "$test")
  if [ -z "$timeout" ]; then
    [ "$added" = - ] || mismatch "CONTRIBUTING.md:$line" "it gives $test its run time + $seconds s, but it has no TIMEOUT"
    continue
  fi
  if [[ $timeout =~ ^[0-9]+$ ]]; then
    [ "$added $seconds" = "- $timeout" ] ||
      mismatch "CONTRIBUTING.md:$line" "the test $test has TIMEOUT $timeout, but the table gives it $(given "$seconds" "$added")"
  else
    variable=${timeout#\$\{} variable=${variable%\}}
    plus=$(grep -oE "math\(EXPR ${variable//\*/} \"\\\$\{[A-Z_]+_SECONDS\} \+ [0-9]+\"\)" "$work/cmake" |
      grep -oE '[0-9]+"\)$' | tr -d '")') ||
      fail "the test $test has TIMEOUT $timeout, which is neither a number nor a run time plus some seconds"
    [ "$added $seconds" = "+ $plus" ] ||
      mismatch "CONTRIBUTING.md:$line" "the test $test gets its run time + $plus s, but the table gives it $(given "$seconds" "$added")"
  fi
done <"$work/tests"
