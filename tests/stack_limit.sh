#!/usr/bin/env bash
# Runs the program under the smallest stack limit at which /bin/true runs,
# and under 16 KiB, and checks that it writes the ten lines of the sample
# run and exits 0 under each: it needs no more stack than a small system
# tool does.
# Usage: stack_limit.sh PROGRAM SAMPLE_RUN
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"
program=$1
sample=$2

# With the stack's place random, each run starts up to a few KiB deeper or
# shallower, and a small limit fails now and then, for any program. Without
# that randomness every run of a program needs the same room.
setarch -R true 2>/dev/null ||
  skip "setarch cannot turn off address randomisation here, so the room a run needs changes from run to run"

# Runs $2 and what follows under a stack limit of $1 KiB.
under_limit() {
  local limit=$1
  shift
  # shellcheck disable=SC2016 # The inner shell expands them.
  setarch -R bash -c 'ulimit -s "$1" && shift && exec "$@"' _ "$limit" "$@"
}

smallest=
for ((limit = 4; limit <= 16; limit++)); do
  if under_limit "$limit" /bin/true 2>/dev/null; then
    smallest=$limit
    break
  fi
done
[ -n "$smallest" ] || skip "/bin/true does not run under a 16 KiB stack limit here"

for limit in "$smallest" 16; do
  status=0
  echo "abc 17 1.72" | under_limit "$limit" "$program" >"$work/out" 2>"$work/err" ||
    status=$?
  [ "$status" -eq 0 ] ||
    fail "under a $limit KiB stack limit, at which /bin/true runs, the program ended with status $status: $(cat "$work/err")"
  same "$work/out" "$sample" "under a $limit KiB stack limit the program did not write the sample run"
done
