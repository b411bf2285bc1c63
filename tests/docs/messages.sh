#!/usr/bin/env bash
# Checks the program's messages that the documents name: each one the
# README, the manual page or the Windows README names, the program writes
# in a failing run of the table below, alone on standard error, with
# status 1; each one of the table, the README and the manual page both
# name, whole or by its reason; and each form with a reason (`scheda: write error: <reason>`) is
# that of a message of the table.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"

# Each message, and the failing run (lib.sh's failing_run) that makes the
# program write it.
cat >"$work/cases" <<'CASES'
full_disk scheda: write error: No space left on device
output_closed scheda: write error: Bad file descriptor
output_nonblocking scheda: write error: Resource temporarily unavailable
pipe_closed_sigpipe_ignored scheda: write error: Broken pipe
file_too_large scheda: write error: File too large
input_nonblocking scheda: read error: Resource temporarily unavailable
input_directory scheda: read error: Is a directory
input_closed scheda: read error: Bad file descriptor
name_memory scheda: out of memory
height_memory scheda: out of memory
CASES

# The place of the message $1 in this script's table.
row() {
  echo "tests/docs/messages.sh:$(grep -nF -- " $1" "$0" | head -n 1 | cut -d : -f 1)"
}

unchecked=()
while read -r run message; do
  if [[ $run == *_memory ]] && ! limits_memory; then
    unchecked+=("$run")
    continue
  fi
  failing_run "$run"
  printf '%s\n' "$message" >"$work/expected"
  cmp -s "$work/err" "$work/expected" ||
    mismatch "$(row "$message")" "the run $run wrote '$(joined <"$work/err")' on standard error, not '$message'"
  [ "$status" -eq 1 ] || mismatch "$(row "$message")" "the run $run, which writes '$message', exited $status, not 1"
done <"$work/cases"
cut -d ' ' -f 2- "$work/cases" | sort -u >"$work/known"

# The messages each document names, one a line: the message, or for one
# with a reason, the words before it and "<reason>"; each with its line
# in the document, into $work/DOCUMENT.places as "LINE MESSAGE".
# shellcheck disable=SC2016 # The backticks are Markdown's.
grep -noE '`scheda: [^`]*`' "$readme" | tr -d '`' | sed 's/:/ /' >"$work/readme.places"
# The manual page sets a message in bold as the first argument of a font
# request, and a reason in italics after it (.BI).
sed -nE '/^\.(B|BR|BI) "scheda: /{=;p}' "$man_source" | paste - - |
  sed -E 's/^([0-9]+)\t\.(B|BR|BI) "(scheda: [^"]*)".*/\1 \2 \3/' | sed 's/\\%//g' |
  sed -E 's/^([0-9]+) BI (.*)/\1 \2<reason>/; s/^([0-9]+) BR? /\1 /' >"$work/man.places"
grep -noE '"scheda: [^"]*"' "$windows_readme" | tr -d '"' | sed 's/:/ /' >"$work/windows.places"
for document in readme man windows; do
  path=$(document "$document")
  name=$(relative "$path")
  cut -d ' ' -f 2- "$work/$document.places" >"$work/$document.names"
  while IFS=' ' read -r line message; do
    if [[ $message == *'<'* ]]; then
      grep -qF "${message%%<*}" "$work/known" ||
        mismatch "$name:$line" "it names the form '$message', which no message of tests/docs/messages.sh's table has"
    else
      grep -qxF "$message" "$work/known" ||
        mismatch "$name:$line" "it names the message '$message', which no failing run of tests/docs/messages.sh's table makes the program write"
    fi
  done <"$work/$document.places"
done
# A message is named whole, or, where its form is named, by its reason
# alone (`Bad file descriptor`), as the README's and the manual page's
# bold or backticked words.
# shellcheck disable=SC2016 # The backticks are Markdown's.
grep -oE '`[^`]+`' "$readme" | tr -d '`' >"$work/readme.words"
sed -nE 's/^\.(B|BR|BI) "([^"]*)".*/\2/p' "$man_source" | sed 's/\\%//g' >"$work/man.words"
for document in readme man; do
  path=$(document "$document")
  name=$(relative "$path")
  while IFS= read -r message; do
    grep -qxF "$message" "$work/$document.names" ||
      { grep -qxF "${message%: *}: <reason>" "$work/$document.names" &&
        grep -qxF "${message##*: }" "$work/$document.words"; } ||
      mismatch "$(row "$message")" "$name does not name the program's message '$message', whole or by its reason"
  done <"$work/known"
done
[ ${#unchecked[@]} -eq 0 ] ||
  skip "this build's instrumentation stops at an address-space limit, so the runs ${unchecked[*]} were left out; the rest agrees"
