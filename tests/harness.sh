#!/bin/sh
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
set -u
runner=$2
program=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "harness.sh: $*" >&2
  exit 1
}

# Writes the script $work/$1 from standard input, made executable.
script() {
  cat >"$work/$1"
  chmod +x "$work/$1"
  echo "$work/$1"
}

case $1 in
  stdin_closed) "$runner" --gtest_brief=1 <&- ;;
  stdout_closed) "$runner" --gtest_brief=1 >&- ;;
  stderr_closed) "$runner" --gtest_brief=1 2>&- ;;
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
    output=$(SCHEDA_EXE=/bin/true "$runner" --gtest_brief=1 2>&1)
    status=$?
    [ "$status" -eq 1 ] || fail "the runner ended with status $status"
    echo "$output" | grep -q '^\[  FAILED  \] ' || fail "no failure was listed"
    ;;
  prompt_too_early)
    early=$(script early <<'EOF'
#!/bin/sh
printf 'Ruvano\n10\n1.85\nnome\n'
sleep 0.1
printf 'euta\n'
sleep 0.2
read -r nome
read -r eta
printf 'altezzza\n'
read -r altezza
printf '%s\n%s\n%s\nQuirbatelli\n' "$nome" "$eta" "$altezza"
EOF
)
    if SCHEDA_EXE=$early "$runner" --gtest_brief=1 --gtest_filter='Dialogue.*' >/dev/null; then
      fail "the dialogue test passed a prompt written before its time"
    fi
    ;;
  *) fail "unknown case $1" ;;
esac
