#!/usr/bin/env bash
# Runs what the README, the manual page and the Windows README say in prose
# of what the program does. Each row of the table below names a document,
# the words it says, as a reader reads them (lib.sh's prose), and the case
# that proves them, with its arguments; the words must stand in the
# document, so that a sentence changed fails here until its row is
# changed too, and the case must pass. A claim that fails is named by the
# line of its document that says it, or, where its case shows which
# values the program did not show, by each line of the sentence that
# holds one; a sentence no longer said, or a value that the row expects
# and the sentence does not hold, is named by its row here. The
# lists that the documents keep as tables, the answers, the messages and
# the examples, have checks of their own.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"

# The cases, each a function of its arguments; INPUT and EXPECTED as
# printf's %b reads them:
#   student INPUT EXPECTED   a run on INPUT shows the student lines
#                            EXPECTED, joined by ", ", and exits 0;
#   student_in LOCALE INPUT EXPECTED   the same, with LANG and LC_ALL
#                            naming LOCALE;
#   starts_with EXPECTED     a run on no input starts with the lines
#                            EXPECTED, joined by ", ";
#   arguments ARGS           a run with the arguments ARGS writes what a
#                            run without them does;
#   rest INPUT EXPECTED      with INPUT a regular file, the next reader of
#                            the same open file gets EXPECTED;
#   rest_after_line LINE INPUT EXPECTED   the same, the file starting with
#                            a line LINE that head(1) reads first;
#   closed_pipe_signal       a closed pipe on standard output ends it by
#                            SIGPIPE, with nothing on standard error;
#   file_size_signal BYTES REST  with a name of BYTES, a write past the
#                            file-size limit ends it by SIGXFSZ, with nothing
#                            on standard error, and the next reader of its
#                            input file gets REST;
#   failure RUN MESSAGE      the failing run RUN (lib.sh's failing_run)
#                            writes MESSAGE and exits 1;
#   written_before RUN LINES the failing run RUN writes the first LINES
#                            lines of the sample run;
#   no_message_below KIB     under an address-space limit of KIB KiB the
#                            program writes no message of its own, and
#                            exits 127 or dies of SIGSEGV;
#   needs_address_space RELEASE STATIC DEBUG  on Debian RELEASE (12, 13
#                            or sid), a run goes through under STATIC KiB
#                            of address space, where the build links the
#                            C++ library in, else under DEBUG (- where the
#                            sentence gives none), and not a tenth below, so
#                            that the figure stays near what a run needs.
#                            Other releases' C and C++ libraries take more
#                            or less, so there it goes through under the
#                            tests' 8 MiB;
#   runs_within KIB          a run goes through under KIB KiB;
#   rest_after_name_memory   where memory runs out for a name read from a
#                            file, the next reader gets the rest of the
#                            name, and what follows it;
#   stack_margin BYTES       the stack test gives the program BYTES more
#                            than /bin/true.
cat >"$work/claims" <<'CLAIMS'
readme | Age: a 32-bit integer, in decimal, with an optional sign | student | abc +17 1.72 | abc, 17, 1.72, Quirbatelli
readme | Height: a decimal number with a point (never a comma), an optional sign and an optional exponent (`2e6`) | student | abc 17 -1.5e1 | abc, 17, -15, Quirbatelli
readme | Once a read fails, every later read is skipped, and an answer that was not read keeps the sample value | student | abc x 1.72 | abc, 0, 1.85, Quirbatelli
readme | A program killed by a signal gives nothing back, unless the signal comes with its last write, which follows the giving back | file_size_signal | 16384 | 
readme | A program killed by a signal gives nothing back, unless the signal comes with its last write, which follows the giving back | file_size_signal | 2048 | \x20and more\n
readme | The program has no options: `--help`, or any other argument, is ignored, and the run is the same | arguments | --help
readme | Leading blanks, tabs and line ends are skipped | student | \n\t abc 17 1.72 | abc, 17, 1.72, Quirbatelli
readme | the word ends at the next white space. Its bytes pass through unchanged | student | \xc3\xa8\xff\x01x 17 1.72 | \xc3\xa8\xff\x01x, 17, 1.72, Quirbatelli
readme | shown with at most six significant digits, without trailing zeros (`1.85`, `180`, `2e+06`, `1e-05`) | student | abc 17 180.000 | abc, 17, 180, Quirbatelli
readme | shown with at most six significant digits, without trailing zeros (`1.85`, `180`, `2e+06`, `1e-05`) | student | abc 17 1.2345678 | abc, 17, 1.23457, Quirbatelli
readme | shown with at most six significant digits, without trailing zeros (`1.85`, `180`, `2e+06`, `1e-05`) | student | abc 17 0.00001 | abc, 17, 1e-05, Quirbatelli
readme | The program always reads and writes numbers with a point, whatever locale the environment names | student_in | it_IT.UTF-8 | abc 17 1.72 | abc, 17, 1.72, Quirbatelli
readme | The program always reads and writes numbers with a point, whatever locale the environment names | student_in | de_DE.UTF-8 | abc 17 1,72 | abc, 17, 1, Quirbatelli
readme | `{ scheda; cat; } < answers.txt` shows `def 17 1.72` after the ten lines for the input `abc def 17 1.72` | rest | abc def 17 1.72\n | def 17 1.72\n
readme | and the same holds where the file was already partly read | rest_after_line | first line | abc def 17 1.72\n | def 17 1.72\n
readme | with output to a full disk and memory running out for the name, the message is `scheda: write error: No space left on device` | failure | full_disk_name_memory | scheda: write error: No space left on device
readme | The program needs hardly more stack than `/bin/true`: it keeps no large buffer on the stack. The tests check that it needs at most 512 bytes more | stack_margin | 512
readme | With less than about 1.7 MB of address space, the C library fails before the program's own code runs, and no message of the program's is written | no_message_below | 1600
readme | The static release program runs under `ulimit -v 2000` on Debian 12, 13 and unstable | needs_address_space | 12 | 2000 | -
readme | The static release program runs under `ulimit -v 2000` on Debian 12, 13 and unstable | needs_address_space | 13 | 2000 | -
readme | The static release program runs under `ulimit -v 2000` on Debian 12, 13 and unstable | needs_address_space | sid | 2000 | -
readme | A build that loads the C++ library as a shared one, such as the debug build or a distribution's, needs more, and more with newer C and C++ libraries: it runs under `ulimit -v 6000` on Debian 12 | needs_address_space | 12 | - | 6000
readme | `ulimit -v 6400` on Debian 13 | needs_address_space | 13 | - | 6400
readme | `ulimit -v 6700` on Debian unstable | needs_address_space | sid | - | 6700
readme | The tests run the program under a limit of 8 MiB | runs_within | 8192
readme | where memory runs out while the name is read, the reads took part of it | rest_after_name_memory
readme | A closed pipe on standard output ends the program by SIGPIPE, as with other Unix tools | closed_pipe_signal
readme | where SIGPIPE is ignored, it is a write error, `scheda: write error: Broken pipe`, and status 1 | failure | pipe_closed_sigpipe_ignored | scheda: write error: Broken pipe
readme | A write past the file-size limit (`ulimit -f`) ends the program by SIGXFSZ, as with other Unix tools | file_size_signal | 2048 | \x20and more\n
readme | the rest of a file on standard input is left for the next reader only where that write is the run's last, which comes after the rest is given back | file_size_signal | 16384 | 
readme | the rest of a file on standard input is left for the next reader only where that write is the run's last, which comes after the rest is given back | file_size_signal | 2048 | \x20and more\n
readme | Where SIGXFSZ is ignored, it is a write error, `scheda: write error: File too large`, and status 1 | failure | file_too_large | scheda: write error: File too large
readme | `Resource temporarily unavailable` when it is a pipe or a terminal left in non-blocking mode with nothing to read yet | failure | input_nonblocking | scheda: read error: Resource temporarily unavailable
man | It first shows a sample person: the name Ruvano, the age 10 and the height 1.85 | starts_with | Ruvano, 10, 1.85
man | --help and any other arguments are ignored, by design | arguments | --help -x y
man | they may stand on one line or on several | student | abc\n17\n\n1.72\n | abc, 17, 1.72, Quirbatelli
man | One word: leading white space is skipped and the word ends at the next white space | student | \t\n abc\tdef 1.72 | abc, 0, 1.85, Quirbatelli
man | Its bytes are shown as they are, whatever their encoding | student | \xe8\xff 17 1.72 | \xe8\xff, 17, 1.72, Quirbatelli
man | A decimal number with a point as the decimal separator, an optional sign and an optional exponent, as in 1.72, .5 or 2e6 | student | abc 17 .5 | abc, 17, 0.5, Quirbatelli
man | A decimal number with a point as the decimal separator, an optional sign and an optional exponent, as in 1.72, .5 or 2e6 | student | abc 17 +2e6 | abc, 17, 2e+06, Quirbatelli
man | A 32-bit integer in decimal, with an optional sign. Reading stops at the first character that cannot continue the number | student | abc +17x 1.72 | abc, 17, 0, Quirbatelli
man | An answer that is missing keeps the sample value | student | abc 17 | abc, 17, 1.85, Quirbatelli
man | an age that is not a number becomes 0, and the height keeps 1.85 | student | abc def 1.72 | abc, 0, 1.85, Quirbatelli
man | an age beyond the 32-bit range becomes 2147483647 (or -2147483648), and the height keeps 1.85 | student | abc 2147483648 1.72 | abc, 2147483647, 1.85, Quirbatelli
man | an age beyond the 32-bit range becomes 2147483647 (or -2147483648), and the height keeps 1.85 | student | abc -2147483649 1.72 | abc, -2147483648, 1.85, Quirbatelli
man | a height that is not a number becomes 0 | student | abc 17 xyz | abc, 17, 0, Quirbatelli
man | a height beyond the single-precision range becomes the largest finite value of its sign, shown as 3.40282e+38 | student | abc 17 1e39 | abc, 17, 3.40282e+38, Quirbatelli
man | a height beyond the single-precision range becomes the largest finite value of its sign, shown as 3.40282e+38 | student | abc 17 -1e39 | abc, 17, -3.40282e+38, Quirbatelli
man | an age of 17.5 is read as 17, and the rest, .5, as the height | student | abc 17.5 | abc, 17, 0.5, Quirbatelli
man | a height of 1,72 is read as 1: the comma ends the number | student | abc 17 1,72 | abc, 17, 1, Quirbatelli
man | a height of 1.72eur is read as 0: the e is taken as the start of an exponent, and the reading stops at the u | student | abc 17 1.72eur | abc, 17, 0, Quirbatelli
man | the program leaves the file's offset just there, as head(1) does, so that the next reader of the same open file gets the rest | rest | abc 17 1.72 and more\n | \x20and more\n
man | The same holds where the file was already partly read | rest_after_line | first line | abc 17 1.72 and more\n | \x20and more\n
man | A program killed by a signal gives nothing back, unless the signal comes with its last write, which follows the giving back | file_size_signal | 16384 | 
man | A program killed by a signal gives nothing back, unless the signal comes with its last write, which follows the giving back | file_size_signal | 2048 | \x20and more\n
man | numbers are read and written with a decimal point whatever LANG, LC_ALL or LC_NUMERIC name | student_in | it_IT.UTF-8 | abc 17 1.72 | abc, 17, 1.72, Quirbatelli
man | in exponent form when, rounded to those six digits, its magnitude is below 0.0001 or 1000000 or more, as in 1.85, 180, 2e+06 or 1e-05 | student | abc 17 1000000 | abc, 17, 1e+06, Quirbatelli
man | in exponent form when, rounded to those six digits, its magnitude is below 0.0001 or 1000000 or more, as in 1.85, 180, 2e+06 or 1e-05 | student | abc 17 999999 | abc, 17, 999999, Quirbatelli
man | in exponent form when, rounded to those six digits, its magnitude is below 0.0001 or 1000000 or more, as in 1.85, 180, 2e+06 or 1e-05 | student | abc 17 0.00009 | abc, 17, 9e-05, Quirbatelli
man | 999999.5 is shown as 1e+06, and 0.0001, kept as 0.0000999999975, as 0.0001 | student | abc 17 999999.5 | abc, 17, 1e+06, Quirbatelli
man | 999999.5 is shown as 1e+06, and 0.0001, kept as 0.0000999999975, as 0.0001 | student | abc 17 0.0001 | abc, 17, 0.0001, Quirbatelli
man | Started with standard output closed, the reason is Bad file descriptor | failure | output_closed | scheda: write error: Bad file descriptor
man | after a read error, the lines up to the prompt of the answer that could not be read | written_before | input_directory | 4
man | after memory ran out for the name, the sample person and the first prompt, and for the height, the sample person and the three prompts | written_before | name_memory | 4
man | after memory ran out for the name, the sample person and the first prompt, and for the height, the sample person and the three prompts | written_before | height_memory | 6
man | With less than about 1.7 MB of address space, the C library itself fails before the program starts, and no message of the program's own is written | no_message_below | 1600
man | A run needs little more: the static release program runs under a limit of 2000 KiB of address space on Debian 12, 13 and unstable | needs_address_space | 12 | 2000 | -
man | A run needs little more: the static release program runs under a limit of 2000 KiB of address space on Debian 12, 13 and unstable | needs_address_space | 13 | 2000 | -
man | A run needs little more: the static release program runs under a limit of 2000 KiB of address space on Debian 12, 13 and unstable | needs_address_space | sid | 2000 | -
man | a build that loads the C++ library as a shared one, such as a debug build, under 6000 KiB on Debian 12 | needs_address_space | 12 | - | 6000
man | 6400 KiB on Debian 13 | needs_address_space | 13 | - | 6400
man | 6700 KiB on Debian unstable | needs_address_space | sid | - | 6700
man | where memory runs out while the name is read, the reads took part of it | rest_after_name_memory
man | A closed pipe on standard output ends the program with the signal SIGPIPE | closed_pipe_signal
man | is ignored, it is a write error: scheda: write error: Broken pipe, status 1 | failure | pipe_closed_sigpipe_ignored | scheda: write error: Broken pipe
man | A write past the file-size limit (ulimit -f) ends the program with the signal SIGXFSZ, as it does other programs that write to a file | file_size_signal | 16384 | 
man | is ignored, it is a write error: scheda: write error: File too large, status 1 | failure | file_too_large | scheda: write error: File too large
man | Resource temporarily unavailable where it is a pipe or a terminal left in non-blocking mode with nothing to read yet | failure | input_nonblocking | scheda: read error: Resource temporarily unavailable
windows | The program takes no options: any argument is ignored | arguments | /?
windows | a CR in the input is white space to the reads | student | abc\r\n17\r\n1.72\r\n | abc, 17, 1.72, Quirbatelli
windows | A name is one word: a blank ends it | student | ab c 17 1.72 | ab, 0, 1.85, Quirbatelli
windows | the answers not given keep the sample's values | student | abc | abc, 10, 1.85, Quirbatelli
CLAIMS

sample=$sources/tests/fixture/sample_run.txt

# A case left out here, as this build or machine cannot run it: $1 says
# which.
unchecked() {
  echo "$1" >>"$work/unchecked"
}

# The values of the list $1, joined by ", ", that are not those of the
# list $2 in the same place, one a line into $work/unshown: what the
# document says that the program did not show.
unshown() {
  # The lists come through the environment, which takes no escapes.
  said=$1 shown=$2 awk 'BEGIN {
    n = split(ENVIRON["said"], said, /, /)
    split(ENVIRON["shown"], shown, /, /)
    for (i = 1; i <= n; i++) if (said[i] != shown[i]) print said[i]
  }' >"$work/unshown"
}

# The student lines of the run in $work/out, joined by ", ", after
# checking that it wrote ten lines and exited 0.
student_lines() {
  [ "$status" -eq 0 ] || fail "$claim: the program exited $status"
  [ "$(wc -l <"$work/out")" -eq 10 ] || fail "$claim: the program wrote $(wc -l <"$work/out") lines, not ten"
  tail -n 4 "$work/out" | awk 'NR > 1 { printf ", " } { printf "%s", $0 }'
}

# Whether the locale $1 is installed, as locale -a names it.
installed() {
  locale -a 2>/dev/null | sed 's/\.utf8$/.UTF-8/' | grep -qxF "$1"
}

student() {
  status=0
  printf '%b' "$1" | scheda >"$work/out" 2>"$work/err" || status=$?
  local shown
  shown=$(student_lines)
  [ "$shown" = "$(printf '%b' "$2")" ] || {
    unshown "$(printf '%b' "$2")" "$shown"
    fail "$claim: on '$1' the program shows '$shown', not '$2'"
  }
}

starts_with() {
  local count shown
  count=$(awk -F ', ' '{ print NF }' <<<"$1")
  scheda </dev/null >"$work/out" 2>"$work/err"
  shown=$(head -n "$count" "$work/out" | awk 'NR > 1 { printf ", " } { printf "%s", $0 }')
  [ "$shown" = "$1" ] || {
    unshown "$1" "$shown"
    fail "$claim: the program starts with '$shown', not '$1'"
  }
}

student_in() {
  if ! installed "$1"; then
    unchecked "$1"
    return
  fi
  status=0
  printf '%b' "$2" | LANG=$1 LC_ALL=$1 scheda >"$work/out" 2>"$work/err" || status=$?
  local shown
  shown=$(student_lines)
  [ "$shown" = "$(printf '%b' "$3")" ] || {
    unshown "$(printf '%b' "$3")" "$shown"
    fail "$claim: in $1, on '$2' the program shows '$shown', not '$3'"
  }
}

arguments() {
  local with=0 without=0
  echo "abc 17 1.72" >"$work/answers"
  # shellcheck disable=SC2086 # The arguments are words.
  scheda $1 <"$work/answers" >"$work/with" 2>&1 || with=$?
  scheda <"$work/answers" >"$work/without" 2>&1 || without=$?
  [ "$with $without" = "0 0" ] || fail "$claim: runs with and without '$1' exited $with and $without"
  same "$work/with" "$work/without" "$claim: a run with '$1' wrote something else than one without"
}

rest() {
  printf '%b' "$1" >"$work/answers"
  { scheda >/dev/null; cat; } <"$work/answers" >"$work/rest"
  printf '%b' "$2" >"$work/expected"
  same "$work/rest" "$work/expected" "$claim: after a run on '$1' the next reader got '$(cat "$work/rest")', not '$2'"
}

rest_after_line() {
  printf '%s\n%b' "$1" "$2" >"$work/answers"
  { head -n 1 >/dev/null; scheda >/dev/null; cat; } <"$work/answers" >"$work/rest"
  printf '%b' "$3" >"$work/expected"
  same "$work/rest" "$work/expected" "$claim: after a line and a run on '$2' the next reader got '$(cat "$work/rest")', not '$3'"
}

closed_pipe_signal() {
  failing_run pipe_closed
  [ "$status" -eq $((128 + $(kill -l PIPE))) ] || fail "$claim: the program ended with status $status, not by SIGPIPE"
  [ ! -s "$work/err" ] || fail "$claim: the program wrote '$(cat "$work/err")'"
}

file_size_signal() {
  failing_run file_too_large_signal "$1"
  [ "$status" -eq $((128 + $(kill -l XFSZ))) ] || fail "$claim: the program ended with status $status, not by SIGXFSZ"
  [ ! -s "$work/err" ] || fail "$claim: the program wrote '$(cat "$work/err")'"
  printf '%b' "${2:-}" >"$work/expected"
  same "$work/rest" "$work/expected" "$claim: with a name of $1 bytes the program gave back '$(cat "$work/rest")', not '${2:-}'"
}

failure() {
  if [[ $1 == *_memory ]] && ! limits_memory; then
    unchecked "$1"
    return
  fi
  failing_run "$1"
  printf '%s\n' "$2" >"$work/expected"
  same "$work/err" "$work/expected" "$claim: the run $1 wrote '$(cat "$work/err")', not '$2'"
  [ "$status" -eq 1 ] || fail "$claim: the run $1 exited $status, not 1"
}

written_before() {
  if [[ $1 == *_memory ]] && ! limits_memory; then
    unchecked "$1"
    return
  fi
  failing_run "$1"
  [ "$status" -eq 1 ] || fail "$claim: the run $1 exited $status, not 1"
  head -n "$2" "$sample" >"$work/expected"
  same "$work/out" "$work/expected" "$claim: the run $1 wrote other lines than the first $2 of the sample run, tests/fixture/sample_run.txt"
}

no_message_below() {
  if ! limits_memory; then
    unchecked "address space"
    return
  fi
  failing_run address_space "$1"
  # The loader names the program too, in a message of its own.
  ! grep -qE '^scheda: (write error|read error|out of memory)' "$work/err" || fail "$claim: under $1 KiB the program wrote '$(cat "$work/err")'"
  [ "$status" -eq 127 ] || [ "$status" -eq $((128 + $(kill -l SEGV))) ] ||
    fail "$claim: under $1 KiB the program ended with status $status: $(cat "$work/err")"
}

runs_within() {
  if ! limits_memory; then
    unchecked "address space"
    return
  fi
  failing_run address_space "$1"
  [ "$status" -eq 0 ] || fail "$claim: under $1 KiB the program ended with status $status: $(cat "$work/err")"
  same "$work/out" "$sample" "$claim: under $1 KiB the program did not write the sample run, tests/fixture/sample_run.txt"
}

needs_address_space() {
  local needed=$3
  if ! limits_memory; then
    unchecked "address space"
    return
  fi
  ! grep -qx 'SCHEDA_STATIC:BOOL=ON' "$build/CMakeCache.txt" || needed=$2
  [ "$needed" != - ] || return 0
  if [ "$(debian_release)" != "$1" ]; then
    runs_within 8192
    return
  fi
  runs_within "$needed"
  failing_run address_space $((needed * 9 / 10))
  [ "$status" -ne 0 ] || fail "$claim: the program went through under $((needed * 9 / 10)) KiB, a tenth less than $needed"
}

rest_after_name_memory() {
  if ! limits_memory; then
    unchecked "name_memory_file"
    return
  fi
  failing_run name_memory_file
  [ "$status" -eq 1 ] || fail "$claim: the run exited $status, not 1"
  local size left
  size=$(wc -c <"$work/long") left=$(wc -c <"$work/rest")
  if [ "$left" -eq 0 ] || [ "$left" -ge "$size" ]; then
    fail "$claim: the next reader got $left of the file's $size bytes"
  fi
  if [ "$(head -c 1 "$work/rest")" != n ] || [ "$(tail -c 18 "$work/rest")" != ' 17 1.72 and more' ]; then
    fail "$claim: the next reader got something else than the rest of the name and what follows it"
  fi
}

# The Debian release of this machine: 12, 13 or sid, or nothing elsewhere.
debian_release() {
  if grep -qs '/sid$' /etc/debian_version; then
    echo sid
  else
    sed -n 's/^VERSION_ID="\{0,1\}\([0-9]*\)"\{0,1\}$/\1/p' /etc/os-release 2>/dev/null
  fi
}

stack_margin() {
  grep -qx "margin=$1" "$sources/tests/stack_limit.sh" ||
    fail "$claim: tests/stack_limit.sh does not give the program $1 bytes more (margin=$1)"
}

for document in readme man windows; do
  prose_lines "$(document "$document")" >"$work/$document.lines"
done
# The line of this script that holds the row $row.
row_line() {
  grep -nxF -- "$row" "$0" | head -n 1 | cut -d : -f 1
}
rows=0
while IFS= read -r row; do
  IFS=$'\x1f' read -r -a field <<<"${row// | /$'\x1f'}"
  document=${field[0]} words=${field[1]} check=${field[2]}
  path=$(document "$document")
  name=$(relative "$path")
  rows=$((rows + 1))
  if ! place=$(prose_place "$path" "$words"); then
    mismatch "tests/docs/claims.sh:$(row_line)" \
      "$name no longer says '$words', which this row proves: change the row with the sentence"
    continue
  fi
  declare -F "$check" >/dev/null || fail "a claim of $name has no case '$check'"
  claim="$name says '$words'"
  # The case runs in a shell of its own, which stops at its first
  # failure, so that the claims after it still run.
  rm -f "$work/unshown"
  set +e
  (
    set -e
    "$check" "${field[@]:3}"
  ) 2>"$work/case.err"
  code=$?
  set -e
  [ "$code" -ne 77 ] || fail "the case $check skipped: $(cat "$work/case.err")"
  [ "$code" -ne 0 ] || continue
  # The lines of the sentence that hold a value the program did not
  # show, else the sentence's first.
  read -r first last <<<"$place"
  lines=()
  if [ -s "$work/unshown" ]; then
    for ((line = first; line <= last; line++)); do
      sed -n "${line}p" "$work/$document.lines" | grep -qwFf "$work/unshown" && lines+=("$line")
    done
  fi
  places=()
  for line in "${lines[@]}"; do places+=("$name:$line"); done
  # Where the sentence holds none of them, they are this row's, which
  # says what the program shows in the sentence's case.
  [ ${#places[@]} -gt 0 ] || [ ! -s "$work/unshown" ] || places=("tests/docs/claims.sh:$(row_line)")
  [ ${#places[@]} -gt 0 ] || places=("$name:$first")
  for place in "${places[@]}"; do
    mismatch "$place" "$(sed "s/^${0##*/}: //" "$work/case.err")"
  done
done <"$work/claims"
[ "$rows" -gt 0 ] || fail "no claim was run"
[ ! -s "$work/unchecked" ] ||
  skip "not checked here: $(sort -u "$work/unchecked" | joined)(the locale is not installed, or this build's instrumentation stops at an address-space limit); the rest agrees"
