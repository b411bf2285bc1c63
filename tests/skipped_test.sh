#!/usr/bin/env bash
# What ctest lists after a run, through CTestCustom.cmake and skipped.cmake
# as the build sets them up, for one case of the table below: a run of one
# test whose output is made up, and the line of "Skipped, and why:" it must
# give, or none.
# Usage: skipped_test.sh CASE CMAKE
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"
tests=$(cd "$(dirname "$0")" && pwd)
cmake=$2
ctest=${cmake%/*}/ctest

# Each case: its test's name, what the test writes and its status, and the
# reason listed for it ("-" for a test not listed).
case $1 in
  first_line) name=tool command="echo 'skipped: valgrind is not installed'; exit 77"
    listed="valgrind is not installed" ;;
  after_stderr) name=clone
    command="echo 'git: command not found' >&2; echo 'skipped: the sources are not a git checkout'; exit 77"
    listed="the sources are not a git checkout" ;;
  after_output) name=built command="echo built; echo 'skipped: built, but not run'; exit 77"
    listed="built, but not run" ;;
  semicolon) name=claims command="echo 'skipped: not checked here: a; the rest agrees'; exit 77"
    listed="not checked here: a; the rest agrees" ;;
  failed) name=broken command="echo 'skipped: an inner check'; exit 1" listed=- ;;
  passed) name=fine command="echo fine" listed=- ;;
  googletest_own) name=Suite.Case
    command="printf 'x.cpp:1: Skipped\nno console here\n[  SKIPPED ] Suite.Case (0 ms)\n'"
    listed="no console here" ;;
  googletest_other) name=Suite.All
    command="printf 'x.cpp:1: Skipped\nno console here\n[  SKIPPED ] Suite.Other (0 ms)\n'"
    listed=- ;;
  *) fail "unknown case $1" ;;
esac

mkdir "$work/project"
cat >"$work/project/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(skips NONE)
enable_testing()
add_test(NAME $name COMMAND sh -c [==[$command]==])
set_tests_properties($name PROPERTIES SKIP_RETURN_CODE 77)
set(SCHEDA_SKIPPED_SCRIPT "$tests/skipped.cmake")
set(SCHEDA_COVERAGE_REPORT "")
configure_file("$tests/CTestCustom.cmake.in" \${CMAKE_BINARY_DIR}/CTestCustom.cmake @ONLY)
EOF
"$cmake" -S "$work/project" -B "$work/build" >/dev/null
# The log of an earlier run that was stopped, older than this run's. Its
# date is fixed, as a clock that libfaketime moves would make a date
# relative to now later than this run's, which the file system dates.
mkdir -p "$work/build/Testing/Temporary"
printf '1/1 Test: %s\nOutput:\n---\nskipped: an older run\n<end of output>\n' "$name" \
  >"$work/build/Testing/Temporary/LastTest.log.tmp-stopped"
touch -d 2020-01-01T00:00:00Z "$work/build/Testing/Temporary/LastTest.log.tmp-stopped"
"$ctest" --test-dir "$work/build" >"$work/ctest.log" 2>&1 || true
list=$(sed -n '/^Skipped, and why:$/,/^[^ ]/p' "$work/ctest.log" | sed '/^$/d')
if [ "$listed" = - ]; then
  [ -z "$list" ] || fail "$name is listed as skipped: $list"
else
  expected="Skipped, and why:
  $name: $listed"
  [ "$list" = "$expected" ] || fail "ctest lists:
$list
instead of:
$expected
in:
$(cat "$work/ctest.log")"
fi
