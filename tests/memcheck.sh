#!/usr/bin/env bash
# Runs the program under valgrind memcheck on one kind of input and fails on
# any memory error or on memory definitely or indirectly lost.
# Usage: memcheck.sh VALGRIND PROGRAM KIND, KIND standard or long_name
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"
valgrind=$1
program=$2

case $3 in
  standard) input() { echo "abc 17 1.72"; } ;;
  long_name) input() { head -c 1048576 /dev/zero | tr '\0' n; echo " 17 1.72"; } ;;
  *) fail "unknown kind $3" ;;
esac

why_not=$(bash "$(dirname "$0")/valgrind_reach.sh" "$program")
[ -z "$why_not" ] || skip "$why_not"

# No inline information, which only names a report's frames, and no
# debugger's channel: each start takes a fifth less.
input | "$valgrind" --quiet --error-exitcode=99 --read-inline-info=no --vgdb=no --leak-check=full \
  --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
  "$program" >/dev/null
