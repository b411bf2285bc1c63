#!/usr/bin/env bash
# Checks that the program needs hardly more stack than /bin/true: under a
# 16 KiB stack limit, with the environment grown until /bin/true has almost
# no room left, it must still write the ten lines of the sample run and
# exit 0. A buffer of a few KiB on the stack fails it.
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

# The limit is whole pages, and a program that needs a few bytes more than
# /bin/true needs a page more where those bytes cross a page's end, as the
# environment's size decides. So the two are compared in bytes, under one
# limit: both start in $work under names of one length, with one variable
# of N bytes for their environment, so that the kernel puts the same bytes
# on their stacks and they differ only in the room they then take.
limit=16
ln -s "$(realpath "$program")" "$work/p"
ln -s /bin/true "$work/t"
echo "abc 17 1.72" >"$work/in"

# Runs ./$1 in $work under the limit, with $2 bytes of environment.
run() {
  # shellcheck disable=SC2016 # The inner shell expands them.
  (cd "$work" &&
    env -i "N=$(printf '%*s' "$2" '')" setarch -R \
      bash -c 'ulimit -s "$1" && exec "./$2"' _ "$limit" "$1" \
      <"$work/in" >"$work/out" 2>"$work/err")
}

# The most environment with which /bin/true still runs.
run t 0 2>/dev/null || skip "/bin/true does not run under a $limit KiB stack limit here"
low=0
high=$((limit * 1024))
while ((high - low > 1)); do
  middle=$(((low + high) / 2))
  if run t "$middle" 2>/dev/null; then low=$middle; else high=$middle; fi
done

# The program also loads the C++ library, which takes a few dozen bytes
# more (64 with g++ 12, 96 with clang 19); 512 leave room for other
# compilers and architectures.
margin=512
room=$((low > margin ? low - margin : 0))
status=0
run p "$room" 2>/dev/null || status=$?
[ "$status" -eq 0 ] ||
  fail "under a $limit KiB stack limit, with $room bytes of environment, $margin fewer than the most with which /bin/true runs, the program ended with status $status: $(cat "$work/err")"
# Output that differs is the limit's fault only where the same run without
# the limit writes the sample run.
if ! cmp -s "$work/out" "$sample"; then
  cp "$work/out" "$work/limited"
  (cd "$work" && ./p <"$work/in" >"$work/out" 2>/dev/null) || true
  cmp -s "$work/out" "$sample" ||
    same "$work/out" "$sample" "the program did not write the sample run, with or without a stack limit: its output differs from $sample, not its stack"
  same "$work/limited" "$sample" "under a $limit KiB stack limit, with $room bytes of environment, the program did not write the sample run, which it writes without the limit"
fi
