#!/usr/bin/env bash
# Checks CONTRIBUTING's table of timeouts against the test presets' timeouts
# and the tests' TIMEOUT properties.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
sentence=$(joined <"$contributing" | grep -oE 'Every test runs under a timeout of ([^.]|\.[^ ])*\.') ||
  fail "CONTRIBUTING.md has no sentence 'Every test runs under a timeout of ...'"
# The test presets' timeouts, each resolved through what it inherits.
cat >"$work/presets.cmake" <<'EOF'
file(READ ${presets} json)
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
  -name CMakeLists.txt -print | sort | xargs cat | joined >"$work/cmake"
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
# A name of the sentence covers a test when the test's name is it, or
# starts with it and a dot; a test matches a timed one when either name
# matches the other as a pattern.
covers() {
  [[ $2 == "$1" || $2 == "$1".* ]]
}
timed_as() {
  local name timeout
  while read -r name timeout; do
    # shellcheck disable=SC2053 # Each name is a pattern.
    [[ $1 == $name || $name == $1 ]] && [ "$timeout" = "$2" ] && return 0
  done <"$work/timed"
  return 1
}
# The sentence's clauses: the names before each number are the tests
# and workflows it gives, and "plus" starts the clause of a timeout
# added to a run time.
names=() plus="" previous=""
clauses=$work/clauses
: >"$clauses"
for word in $(words <<<"${sentence#Every test runs under a timeout of }"); do
  if [[ $word =~ ^[0-9]+$ ]]; then
    if [ "$previous" = plus ]; then plus=$word; fi
    echo "$word ${names[*]}" >>"$clauses"
    names=()
  elif grep -q "^$word " "$work/presets" || grep -qE "^${word//./\\.}([._]|$)" "$work/tests"; then
    names+=("$word")
  fi
  previous=$word
done
[ "$(head -n 1 "$clauses" | cut -d ' ' -f 1)" = "$default" ] ||
  fail "CONTRIBUTING.md says '$sentence', but a test runs under the test presets' $default seconds"
# After the last number, only the clause of a timeout added to a run
# time names tests.
after=${names[*]}
while read -r timeout given; do
  [ "$timeout" = "$default" ] && [ -z "$given" ] && continue
  [ "$timeout" = "$plus" ] && { after="$after $given"; continue; }
  # A name is a workflow whose test preset has that timeout, or the
  # start of the names of tests that each have it.
  for name in $given; do
    if grep -q "^$name " "$work/presets" && [ "$(resolve "$name")" = "$timeout" ]; then
      continue
    fi
    covered=""
    while read -r test; do
      covers "$name" "${test%%\**}" || covers "$name" "$test" || continue
      timed_as "$test" "$timeout" ||
        fail "CONTRIBUTING.md gives the $name tests $timeout seconds, but the test $test has no TIMEOUT $timeout"
      covered=yes
    done <"$work/tests"
    [ -n "$covered" ] ||
      fail "CONTRIBUTING.md gives $name $timeout seconds, but its test preset has $(resolve "$name")"
  done
done <"$clauses"
# Each timeout that the presets or the tests set, the sentence gives.
while read -r name hidden _ timeout; do
  [ "$hidden" = ON ] || [ "$timeout" = - ] || [ "$timeout" = "$default" ] && continue
  grep -qE "^$timeout( .*)? $name( |$)" "$clauses" ||
    fail "the $name test preset's timeout is $timeout seconds, which CONTRIBUTING.md does not give it: $sentence"
done <"$work/presets"
while read -r test timeout; do
  if [[ $timeout =~ ^[0-9]+$ ]]; then
    given=$(sed -n "s/^$timeout //p" "$clauses")
    found=""
    for name in $given; do
      covers "$name" "${test%%\**}" && found=yes
    done
    [ -n "$found" ] ||
      fail "the test $test has TIMEOUT $timeout, which CONTRIBUTING.md does not give it: $sentence"
  else
    # A timeout computed from a run time: math(EXPR var "${..._SECONDS} + N").
    variable=${timeout#\$\{} variable=${variable%\}}
    added=$(grep -oE "math\(EXPR ${variable//\*/} \"\\\$\{[A-Z_]+_SECONDS\} \+ [0-9]+\"\)" "$work/cmake" |
      grep -oE '[0-9]+"\)$' | tr -d '")') ||
      fail "the test $test has TIMEOUT $timeout, which is neither a number nor a run time plus some seconds"
    if ((added % 60 == 0)); then
      minutes=$((added / 60))
      [ "$minutes" -eq 1 ] && wanted="plus $(number_word 1) minute" || wanted="plus $(number_word "$minutes") minutes"
    else
      wanted="plus $added seconds"
    fi
    grep -qF "$wanted" <<<"$sentence" || [ "$plus" = "$added" ] ||
      fail "the test $test gets its run time plus $added seconds, but CONTRIBUTING.md says: $sentence"
    found=""
    for name in $after; do
      [[ ${test%%\**} == "$name"* ]] && found=yes
    done
    [ -n "$found" ] || fail "CONTRIBUTING.md does not say which test gets its run time plus $added seconds: $sentence"
  fi
done <"$work/timed"
