#!/usr/bin/env bash
# Runs the program tests (RUNNER, scheda_test) of PROGRAM in surroundings
# that a test runner meets, and checks that they still report what they
# claim.
# Usage: harness.sh KIND RUNNER PROGRAM
# A stand-in is caught only when its tests fail for its own fault, which
# their failure names; one that cannot start is a skip, with the reason.
# The kinds, one a line: the name, and what it asserts.
#   stdin_closed          started with standard input closed, the tests pass
#   stdout_closed         started with standard output closed, the tests pass
#   stderr_closed         started with standard error closed, the tests pass
#   descriptor_inherited  started with descriptor 9 open, the whole-run and dialogue tests pass and no program they start gets it
#   signals_blocked       started with every signal blocked, the write-failure tests pass, SIGPIPE's among them
#   signals_ignored       started with every signal ignored, the write-failure tests pass, SIGPIPE's among them
#   program_ends_at_once  against a program that exits at once, the runner exits 1 with the failures listed, not dying of SIGPIPE
#   prompt_too_early      against a program that writes its second prompt before it reads the first answer, the dialogue test fails for it
#   prompt_never_waits    against a program that writes each prompt 0.6 s after the last without reading, the dialogue test fails for it
#   memory_abort          against a program that aborts under a low memory limit, the memory sweep fails, naming the signal
#   memory_silent         against a program that exits 0 writing nothing under a low memory limit, the memory sweep fails, naming that
#   empty_write           against a program that makes an empty write, then writes a line, to standard error, the whole-run tests fail, naming the line
#   wrong_reason          against a program that fails the dialogue test for another fault (it writes nothing), prompt_too_early's check fails
#   noexec_folder         with TMPDIR on a file system that runs no program, each stand-in case skips, saying that its stand-in cannot start
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"
runner=$2
program=$3

# Runs the tests that FILTER ($2) selects against the stand-in $1. They
# must fail, and for the stand-in's fault, which the text $3 of their
# failure names; when they pass, this check fails with the message $4.
# Where this build skips them, so is this check. A stand-in that cannot
# start would fail them for another reason, which is told instead.
must_fail() {
  local output
  can_start
  if output=$(SCHEDA_EXE=$1 "$runner" --gtest_brief=1 --gtest_filter="$2" 2>&1); then
    case $output in
      *'[  SKIPPED ]'*) skip "this build skips $2" ;;
    esac
    fail "$4"
  fi
  if ! grep -q '^\[  FAILED  \] ' <<<"$output" || ! grep -qF -- "$3" <<<"$output"; then
    printf '%s\n' "$output" >&2
    fail "$2 failed against $1, but not for its fault: no failure names $3"
  fi
}

# Skips, with the reason, when a script in $work cannot start, as on a file
# system mounted noexec: no stand-in could.
can_start() {
  local probe reason
  probe=$(script probe <<<'#!/bin/sh')
  reason=$("$probe" 2>&1) ||
    skip "the stand-ins cannot start from $work, which TMPDIR names: $reason"
}

# Writes the script $work/$1 from standard input, made executable.
script() {
  cat >"$work/$1"
  chmod +x "$work/$1"
  echo "$work/$1"
}

# The ten lines of the sample run, which the stand-ins write.
sample=$(cd "$(dirname "$0")" && pwd)/fixture/sample_run.txt

# The tests that start the program with every sort of stream the runner
# gives it: a regular file, a pipe and a packet pipe, named files, a
# terminal and a closed descriptor. A runner that let one of the program's
# streams take the place of another, where its own standard descriptor is
# closed, fails among these; the memory sweeps, the long names and the
# rows of FirstBytes, which give the program the same streams, tell
# nothing more.
streams='Inputs/WholeRun.*:NamedFiles.*:Dialogue.*:*WriteFailure*:*ReadFailure*:*OutputLost*'

# The dialogue test that sees a prompt written before its time; the other,
# on answers typed ahead, gives every answer at once and cannot.
dialogue=Dialogue.ShowsEachPromptBeforeItsRead

case $1 in
  stdin_closed) "$runner" --gtest_brief=1 --gtest_filter="$streams" <&- ;;
  stdout_closed) "$runner" --gtest_brief=1 --gtest_filter="$streams" >&- ;;
  stderr_closed) "$runner" --gtest_brief=1 --gtest_filter="$streams" 2>&- ;;
  descriptor_inherited)
    # The shell reads the script on a descriptor above 9.
    checked=$(script checked <<EOF
#!/bin/sh
[ -e /proc/self/fd/9 ] && { echo "descriptor 9 reached the program" >&2; exit 99; }
exec "$program" "\$@"
EOF
)
    SCHEDA_EXE=$checked "$runner" --gtest_brief=1 --gtest_filter='Inputs/WholeRun.*:*Dialogue*' 9</dev/null
    ;;
  program_ends_at_once)
    status=0
    # Every test but those on files of tens of MiB, which give the program
    # no pipe to die on and take most of the time.
    output=$(SCHEDA_EXE=/bin/true "$runner" --gtest_brief=1 \
      --gtest_filter='-*LongName*:*OutOfMemory*' 2>&1) || status=$?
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
    must_fail "$early" "$dialogue" 'written before the answer to' \
      "the dialogue test passed a prompt written before its time"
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
    must_fail "$eager" "$dialogue" 'written before the answer to' \
      "the dialogue test passed prompts that never waited for their answers"
    ;;
  memory_abort | memory_silent)
    # Below 8 MiB of address space the stand-in aborts, or exits 0 with
    # nothing written; with more it is the program.
    # The sweep names how each run ended.
    if [ "$1" = memory_abort ]; then
      ending='kill -ABRT $$'
      named="signal $(kill -l ABRT) or exec error 0"
    else
      ending='exit 0'
      named='wrote "" and "" in 0 writes, and ended with status 0,'
    fi
    low=$(script low <<EOF
#!/bin/sh
limit=\$(ulimit -v)
if [ "\$limit" != unlimited ] && [ "\$limit" -lt 8192 ]; then $ending; fi
exec "$program" "\$@"
EOF
)
    must_fail "$low" 'OutOfMemory.NeverAbortsWhateverTheLimit' "$named" \
      "the memory sweep passed a program that ends with '$ending' when memory is low"
    ;;
  empty_write)
    require perl
    noisy=$(script noisy <<EOF
#!/bin/sh
perl -e 'syswrite STDERR, ""; syswrite STDERR, "late\n"'
exec "$program" "\$@"
EOF
)
    must_fail "$noisy" 'Inputs/WholeRun.*' '"late\n"' \
      "the whole-run tests missed a line written after an empty write"
    ;;
  signals_blocked | signals_ignored)
    if [ "$1" = signals_blocked ]; then how=--block-signal; else how=--ignore-signal; fi
    env "$how" true 2>/dev/null || skip "env has no $how"
    env "$how" "$runner" --gtest_brief=1 --gtest_filter='*WriteFailure*:*OutputLost*'
    ;;
  wrong_reason)
    # /bin/true fails the dialogue test, but with no prompt at all.
    status=0
    (must_fail /bin/true "$dialogue" 'written before the answer to' "it passed") 2>/dev/null ||
      status=$?
    [ "$status" -ne 77 ] || skip "this build skips the dialogue test"
    [ "$status" -eq 1 ] ||
      fail "a dialogue test failed for want of any prompt was taken for a prompt written before its time"
    ;;
  noexec_folder)
    require unshare
    # As root a mount namespace is enough; else a user namespace makes one.
    namespace=(unshare --mount)
    "${namespace[@]}" true 2>/dev/null || namespace=(unshare --user --map-root-user --mount)
    mkdir "$work/noexec"
    # shellcheck disable=SC2016 # The namespace's own shell expands them.
    in_noexec='mount -t tmpfs -o noexec none "$1" && export TMPDIR=$1 && shift && exec "$@"'
    reason=$("${namespace[@]}" sh -c "$in_noexec" _ "$work/noexec" true 2>&1) ||
      skip "no file system can be mounted noexec in a namespace here: $reason"
    for standin in prompt_too_early prompt_never_waits memory_abort memory_silent empty_write; do
      status=0
      output=$("${namespace[@]}" sh -c "$in_noexec" _ "$work/noexec" \
        bash "$0" "$standin" "$runner" "$program" 2>&1) || status=$?
      if [ "$status" -ne 77 ] || [[ $output != *'skipped: the stand-ins cannot start'* ]]; then
        fail "with TMPDIR on a noexec mount, $standin ended with status $status instead of a skip that says why: $output"
      fi
    done
    ;;
  *) fail "unknown kind $1" ;;
esac
