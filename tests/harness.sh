#!/usr/bin/env bash
# Runs the program tests (RUNNER, scheda_test) of PROGRAM in surroundings
# that a test runner meets, and checks that they still report what they
# claim.
# Usage: harness.sh CASE RUNNER PROGRAM
#   stdin_closed, stdout_closed, stderr_closed: started with that standard
#     descriptor closed, the tests pass.
#   descriptor_inherited: started with descriptor 9 open, the tests pass
#     and no program they start gets it.
#   program_ends_at_once: against a program that exits at once, the runner
#     exits 1 with the failures listed, instead of dying of SIGPIPE.
#   prompt_too_early: against a program that writes its second prompt
#     before it reads the first answer, the dialogue test fails.
#   prompt_never_waits: against a program that writes each prompt 0.6 s
#     after the last without reading an answer, the dialogue test fails.
#   memory_abort, memory_silent: against a program that aborts, or exits 0
#     writing nothing, under a low memory limit, the memory sweep fails.
#   empty_record: against a program that writes an empty record and then a
#     line to standard error, the whole-run tests fail.
#   signals_blocked, signals_ignored: started with every signal blocked, or
#     ignored, the write-failure tests pass, SIGPIPE's among them.
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"
runner=$2
program=$3

# Runs the tests that FILTER ($2) selects against the stand-in $1, and
# fails with the message $3 when they pass: they must catch it. Where this
# build skips them, so is this check.
must_fail() {
  if output=$(SCHEDA_EXE=$1 "$runner" --gtest_brief=1 --gtest_filter="$2" 2>&1); then
    case $output in
      *'[  SKIPPED ]'*) skip "this build skips $2" ;;
    esac
    fail "$3"
  fi
}

# Writes the script $work/$1 from standard input, made executable.
script() {
  cat >"$work/$1"
  chmod +x "$work/$1"
  echo "$work/$1"
}

# The ten lines of the sample run, which the stand-ins write.
sample=$(cd "$(dirname "$0")" && pwd)/fixture/sample_run.txt

# Every test but those under memcheck, which tell nothing of the runner.
quick='-*_memcheck'

case $1 in
  stdin_closed) "$runner" --gtest_brief=1 --gtest_filter="$quick" <&- ;;
  stdout_closed) "$runner" --gtest_brief=1 --gtest_filter="$quick" >&- ;;
  stderr_closed) "$runner" --gtest_brief=1 --gtest_filter="$quick" 2>&- ;;
  descriptor_inherited)
    # The shell reads the script on a descriptor above 9.
    checked=$(script checked <<EOF
#!/bin/sh
[ -e /proc/self/fd/9 ] && { echo "descriptor 9 reached the program" >&2; exit 99; }
exec "$program" "\$@"
EOF
)
    SCHEDA_EXE=$checked "$runner" --gtest_brief=1 --gtest_filter='*WholeRun*:*Dialogue*' 9</dev/null
    ;;
  program_ends_at_once)
    status=0
    output=$(SCHEDA_EXE=/bin/true "$runner" --gtest_brief=1 2>&1) || status=$?
    [ "$status" -eq 1 ] || fail "the runner ended with status $status"
    echo "$output" | grep -q '^\[  FAILED  \] ' || fail "no failure was listed"
    ;;
  prompt_too_early)
    early=$(script early <<EOF
#!/bin/sh
head -n 4 '$sample'
sleep 0.1
sed -n 5p '$sample'
sleep 0.2
read -r nome
read -r eta
sed -n 6p '$sample'
read -r altezza
printf '%s\\n%s\\n%s\\n' "\$nome" "\$eta" "\$altezza"
sed -n 10p '$sample'
EOF
)
    must_fail "$early" 'Dialogue.*' "the dialogue test passed a prompt written before its time"
    ;;
  prompt_never_waits)
    eager=$(script eager <<EOF
#!/bin/sh
head -n 4 '$sample'
sleep 0.6
sed -n 5p '$sample'
sleep 0.6
sed -n 6p '$sample'
read -r nome
read -r eta
read -r altezza
printf '%s\\n%s\\n%s\\n' "\$nome" "\$eta" "\$altezza"
sed -n 10p '$sample'
EOF
)
    must_fail "$eager" 'Dialogue.*' "the dialogue test passed prompts that never waited for their answers"
    ;;
  memory_abort | memory_silent)
    # Below 8 MiB of address space the stand-in aborts, or exits 0 with
    # nothing written; with more it is the program.
    if [ "$1" = memory_abort ]; then ending='kill -ABRT $$'; else ending='exit 0'; fi
    low=$(script low <<EOF
#!/bin/sh
limit=\$(ulimit -v)
if [ "\$limit" != unlimited ] && [ "\$limit" -lt 8192 ]; then $ending; fi
exec "$program" "\$@"
EOF
)
    must_fail "$low" 'OutOfMemory.NeverAbortsWhateverTheLimit' \
      "the memory sweep passed a program that ends with '$ending' when memory is low"
    ;;
  empty_record)
    command -v perl >/dev/null || skip "perl is not installed"
    noisy=$(script noisy <<EOF
#!/bin/sh
perl -e 'syswrite STDERR, ""; syswrite STDERR, "late\n"'
exec "$program" "\$@"
EOF
)
    must_fail "$noisy" 'Inputs/WholeRun.*' "the whole-run tests missed a line written after an empty record"
    ;;
  signals_blocked | signals_ignored)
    if [ "$1" = signals_blocked ]; then how=--block-signal; else how=--ignore-signal; fi
    env "$how" true 2>/dev/null || skip "env has no $how"
    env "$how" "$runner" --gtest_brief=1 --gtest_filter='*WriteFailure*:*OutputLost*'
    ;;
  *) fail "unknown case $1" ;;
esac
