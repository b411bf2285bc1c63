# shellcheck shell=bash
# What the docs checks share, over the prelude. Each check is a script of
# this folder that sources it first:
#   . "$(dirname "$0")/lib.sh"
# and is run with the same arguments:
#   CHECK.sh PROGRAM MAN_PAGE VERSION BUILD CMAKE CONFIG
# (the built program, the configured manual page, project()'s version, the
# build folder, the cmake that configured it, and the configuration, which
# a multi-config build needs to list its tests).
# shellcheck source=../prelude.sh
. "$(dirname "${BASH_SOURCE[0]}")/../prelude.sh"
set -o pipefail
sources=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=../../packaging/release-heading.sh
. "$sources/packaging/release-heading.sh"
# shellcheck source=../../packaging/version.sh
. "$sources/packaging/version.sh"
# shellcheck disable=SC2034 # Each check reads those it needs.
program=$1 page=$2 version=$3 build=$4 cmake=$5 config=${6:-}
# shellcheck disable=SC2034 # Each check reads those it needs.
{
  readme=$sources/README.md
  contributing=$sources/CONTRIBUTING.md
  man_source=$sources/doc/scheda.1.in
  windows_readme=$sources/packaging/windows/README.txt.in
}
# A mismatch between a document and what it says, or the source it is
# checked against: "PLACE: MESSAGE" on standard error, PLACE being
# FILE:LINE, where an editor opens it. The check goes on, so that one run
# names every place, and fails at its end; a failure (fail) still stops it
# at once, where it cannot go on.
mismatches=0
mismatch() {
  echo "$1: $2" >&2
  mismatches=$((mismatches + 1))
}
# Each line of the file $1 as a mismatch of its own, already "PLACE:
# MESSAGE".
mismatch_each() {
  local line
  while IFS= read -r line; do
    echo "$line" >&2
    mismatches=$((mismatches + 1))
  done <"$1"
}
# A check with a mismatch fails, even where it ended in a skip for the
# rest.
finish() {
  local code=$?
  rm -rf "$work"
  if [ "$mismatches" -gt 0 ] && { [ "$code" -eq 0 ] || [ "$code" -eq 77 ]; }; then
    echo "${0##*/}: $mismatches mismatches, each named above by its place" >&2
    exit 1
  fi
}
trap finish EXIT

# The file $1 as its place names it, from the top of the sources.
relative() {
  echo "${1#"$sources"/}"
}

# The line of the file $1 where the lines of the file $2 start, one after
# the other, or a failure.
line_of() {
  awk 'FILENAME == ARGV[1] { want[++n] = $0; next }
    { have[++m] = $0 }
    END {
      for (s = 1; s + n - 1 <= m; s++) {
        for (i = 1; i <= n && have[s + i - 1] == want[i]; i++) continue
        if (i > n) { print s; found = 1; exit }
      }
      exit !found
    }' "$2" "$1" || fail "$(relative "$1") no longer holds the lines of $2"
}

# Writes to the file $6, as mismatches, each line where the lines of the
# file $2, which the document $3 shows from its line $4 on, differ from
# what the program, or $7, wrote, the file $1. What the document calls
# them, $5, names them.
differing_lines() {
  awk -v first="$4" -v name="$(relative "$3")" -v what="$5" -v writer="${7:-the program}" '
    FILENAME == ARGV[1] { got[++n] = $0; next }
    {
      m++
      if (m > n) printf "%s:%d: %s shows \"%s\", where %s wrote no more\n", name, first + m - 1, what, $0, writer
      else if (got[m] != $0) printf "%s:%d: %s shows \"%s\", where %s wrote \"%s\"\n", name, first + m - 1, what, $0, writer, got[m]
    }
    END {
      for (i = m + 1; i <= n; i++)
        printf "%s:%d: %s ends, where %s went on with \"%s\"\n", name, first + m, what, writer, got[i]
    }' "$1" "$2" >"$6"
}

# The file of the document $1, readme, man or windows, that says what the
# program does.
document() {
  case $1 in
    readme) echo "$readme" ;;
    man) echo "$man_source" ;;
    windows) echo "$windows_readme" ;;
    *) fail "no document $1, but readme, man or windows" ;;
  esac
}

# The program runs as it does for a user, without what a build's
# surroundings preload into every program (reprotest's libfaketime, say),
# which with a standard stream closed takes its descriptor, and needs
# address space of its own: the loader's variables that the program tests'
# runner drops too (tests/process.cpp, kLoaderVariables).
unset LD_PRELOAD LD_AUDIT LD_DEBUG LD_SHOW_AUXV LD_TRACE_LOADED_OBJECTS

# The examples call the program by its name, as a user does.
mkdir "$work/bin"
ln -s "$program" "$work/bin/scheda"
export PATH=$work/bin:$PATH

# The lines of the Markdown section headed exactly $2 in the file $1, up to
# the next heading of its level or above; lines in fences are not headings.
section() {
  awk -v heading="$2" '
    /^```/ { fenced = !fenced }
    !fenced && /^#+ / {
      level = length($1)
      if (inside && level <= depth) exit
      if ($0 == heading) { inside = 1; depth = level; next }
    }
    inside' "$1"
}

# The fenced blocks of standard input whose info string is $1, each into a
# file $work/$1.N, N from 1; prints how many.
blocks() {
  awk -v info="$1" -v prefix="$work/$1." '
    /^```/ && !fenced { fenced = 1; if (substr($0, 4) == info) { n++; out = prefix n }; next }
    /^```/ { fenced = 0; if (out != "") close(out); out = ""; next }
    out != "" { print > out }
    END { print n + 0 }'
}

# The text of standard input as one line: the lines joined by blanks.
joined() {
  tr '\n' ' ' | tr -s ' '
}

# The three prompts: lines 4 to 6 of the sample run, the one home of the
# program's lines.
prompts=$(sed -n 4,6p "$sources/tests/fixture/sample_run.txt")
is_prompt() {
  grep -qxF -- "$1" <<<"$prompts"
}

# From an example, the file $1 of a command line ("$ COMMAND") and what
# the screen then shows, writes the file $2 of that screen's lines, each as
# "typed TEXT" when it is an answer, the line after a prompt, or "shown
# TEXT", and prints the command.
lines_typed() {
  local line previous=""
  head -n 1 "$1" | grep -q '^\$ ' || fail "an example does not start with '\$ COMMAND': $(head -n 1 "$1")"
  : >"$2"
  while IFS= read -r line; do
    if [ -n "$previous" ] && is_prompt "$previous"; then
      echo "typed $line" >>"$2"
    else
      echo "shown $line" >>"$2"
    fi
    previous=$line
  done < <(tail -n +2 "$1")
  head -n 1 "$1" | cut -c 3-
}

# Whether the file $1, its CRs dropped, shows the last line of the file
# $2, a prompt, as its own last line and after as many lines, within ten
# seconds: the lines before may differ, which the session names at its
# end.
shows_within() {
  local i
  for ((i = 0; i < 200; i++)); do
    tr -d '\r' <"$1" >"$work/now"
    cmp -s "$work/now" "$2" && return 0
    if [ -z "$(tail -c 1 "$work/now")" ] && [ "$(wc -l <"$work/now")" -eq "$(wc -l <"$2")" ] &&
      [ "$(tail -n 1 "$work/now")" = "$(tail -n 1 "$2")" ]; then
      return 0
    fi
    sleep 0.05
  done
  return 1
}

# Runs the command $1 at a pseudo-terminal, as util-linux's script(1)
# makes one, typing each answer of the example file $2 (lines_typed) once
# its prompt shows, and checks that the screen shows exactly the example's
# lines, the answers echoed as a terminal echoes them, and that the run
# exits 0. What the example calls $3 names it in a mismatch, whose place
# is a line of the document $4, where the screen's first line is at $5.
typed_session() {
  local line what text status=0 i
  require script "util-linux's, which makes a terminal"
  script --version 2>/dev/null | grep -q util-linux || skip "script is not util-linux's"
  if ! SHELL=/bin/sh script -qfec true /dev/null </dev/null >"$work/probe" 2>&1; then
    skip "no pseudo-terminal can be made here: $(tr -d '\r' <"$work/probe" | head -n 1)"
  fi
  mkfifo "$work/keyboard"
  : >"$work/screen"
  SHELL=/bin/sh script -qfec "$1" /dev/null <"$work/keyboard" >"$work/screen" 2>"$work/script.err" &
  local session=$!
  exec 3>"$work/keyboard"
  : >"$work/expected"
  while IFS= read -r line; do
    what=${line%% *}
    text=${line#* }
    if [ "$what" = typed ]; then
      shows_within "$work/screen" "$work/expected" || {
        exec 3>&-
        kill "$session" 2>/dev/null || true
        tr -d '\r' <"$work/screen" >"$work/shown"
        differing_lines "$work/shown" "$work/expected" "$4" "$5" "$3" "$work/wrong"
        mismatch_each "$work/wrong"
        mismatch "$(relative "$4"):$(($5 + $(wc -l <"$work/expected") - 1))" \
          "$3: the program showed no prompt '$(tail -n 1 "$work/expected")' within ten seconds (the prompts are lines 4 to 6 of tests/fixture/sample_run.txt), and the answer '$text' was not typed"
        return 0
      }
      printf '%s\n' "$text" >&3
    fi
    printf '%s\n' "$text" >>"$work/expected"
  done <"$2"
  exec 3>&-
  for ((i = 0; i < 200; i++)); do
    kill -0 "$session" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$session" 2>/dev/null; then
    kill "$session"
    fail "$3: the program did not end within ten seconds of its last answer"
  fi
  wait "$session" || status=$?
  tr -d '\r' <"$work/screen" >"$work/shown"
  differing_lines "$work/shown" "$work/expected" "$4" "$5" "$3" "$work/wrong"
  mismatch_each "$work/wrong"
  [ "$status" -eq 0 ] || mismatch "$(relative "$4"):$(($5 - 1))" "$3: the session exited $status ($(cat "$work/script.err"))"
}

# Runs the command line $1 through bash, and checks that it writes the
# lines of the file $2 and exits 0. What the example calls $3 names it in
# a mismatch, whose place is a line of the document $4, where the command
# line is at $5 and the lines it writes follow.
piped() {
  local status=0
  bash -o pipefail -c "$1" </dev/null >"$work/out" || status=$?
  differing_lines "$work/out" "$2" "$4" $(($5 + 1)) "$3" "$work/wrong"
  mismatch_each "$work/wrong"
  [ "$status" -eq 0 ] || mismatch "$(relative "$4"):$5" "$3: '$1' exited $status"
}

# The examples of the manual page's EXAMPLES section, each .nf block into
# a file $work/man.N of its plain text, its first line's place in the page
# into $work/man.N.line, and the lines typed in bold into $work/man.N.bold;
# prints how many.
man_examples() {
  awk -v prefix="$work/man." '
    /^\.SH / { inside = ($0 == ".SH EXAMPLES"); next }
    !inside { next }
    /^\.nf$/ { n++; out = prefix n; bold = out ".bold"; printf "" > bold; print NR + 1 > (out ".line"); close(out ".line"); next }
    /^\.fi$/ { close(out); close(bold); out = ""; next }
    out != "" {
      line = $0
      if (line ~ /^(\$ )?\\fB.*\\fP$/) print line > bold
      gsub(/\\f[BIRP]/, "", line)
      gsub(/\\-/, "-", line)
      gsub(/\\[%&]/, "", line)
      print line > out
    }
    END { print n + 0 }' "$man_source"
}

# Checks that the lines set in bold in the manual page's example $1 are
# its command and the answers of the file $2 (lines_typed), if given, as
# the page says they are.
bold_is_typed() {
  local expected=$work/bold.expected
  {
    head -n 1 "$1" | sed 's/^\$ //'
    [ $# -lt 2 ] || sed -n 's/^typed //p' "$2"
  } >"$expected"
  sed -e 's/^\$ //' -e 's/\\f[BP]//g' -e 's/\\-/-/g' "$1.bold" | cmp -s - "$expected" ||
    mismatch "$(relative "$man_source"):$(cat "$1.line")" \
      "the manual page's example sets in bold '$(joined <"$1.bold")', not its command and the answers after its prompts '$(joined <"$expected")' (the prompts are lines 4 to 6 of tests/fixture/sample_run.txt)"
}

# The Debian architecture of each toolchain file in cmake/cross/ (as
# tests/CMakeLists.txt tells them apart: SCHEDA_DEB_ARCH), one a line.
debian_toolchains() {
  sed -n 's/^set(SCHEDA_DEB_ARCH \(.*\))$/\1/p' "$sources"/cmake/cross/*.cmake | sort -u
}

# The words of standard input, one a line, without the punctuation around
# them.
words() {
  tr -s ' \t\n(),;:`"' '\n' | sed 's/\.$//' | grep . || true
}

# Runs the manual page's examples of the kind $1: "session", typed at a
# terminal, which sets its answers in bold as well as its command, or
# "pipe", fed through a pipe.
man_example_runs() {
  local count n command examples=0
  count=$(man_examples)
  for ((n = 1; n <= count; n++)); do
    command=$(lines_typed "$work/man.$n" "$work/lines")
    if [ "$(wc -l <"$work/man.$n.bold")" -gt 1 ]; then
      [ "$1" = session ] || continue
      bold_is_typed "$work/man.$n" "$work/lines"
      typed_session "$command" "$work/lines" "the manual page's session" "$man_source" $(($(cat "$work/man.$n.line") + 1))
    else
      [ "$1" = pipe ] || continue
      case $command in *'| scheda') ;; *) fail "the manual page's example '$command' is neither a session nor a pipe" ;; esac
      bold_is_typed "$work/man.$n"
      tail -n +2 "$work/man.$n" >"$work/out.expected"
      piped "$command" "$work/out.expected" "the manual page's example '$command'" "$man_source" "$(cat "$work/man.$n.line")"
    fi
    examples=$((examples + 1))
  done
  [ "$examples" -gt 0 ] || fail "the manual page's EXAMPLES have no $1 example"
}

# Whether the build is instrumented so that an address-space limit stops
# its run-time rather than the program (the sanitizers reserve terabytes;
# the coverage run-time crashes when it cannot write its counts).
limits_memory() {
  ! grep -qE '^SCHEDA_(SANITIZERS|COVERAGE):BOOL=ON$' "$build/CMakeCache.txt"
}

# A name of 200 MB (or with $1 "height", a height of as many digits) for
# the answers, which a 64 MiB address-space limit cannot hold.
too_long() {
  if [ "${1:-}" = height ]; then
    { printf 'abc 17 '; head -c 200000000 /dev/zero | tr '\0' 1; }
  else
    { head -c 200000000 /dev/zero | tr '\0' n; printf ' 17 1.72'; }
  fi
}

# The device that is always full, as a full disk is, or a failure where
# there is none.
full_disk() {
  [ -c /dev/full ] || fail "there is no /dev/full here, a device that is always full"
  echo /dev/full
}

# Runs the program on the answers "abc 17 1.72" in the way the failure $1
# makes it fail, writing its output to $work/out and its standard error to
# $work/err, and sets $status (128 and the number of a signal that ended
# it):
#   full_disk           output to /dev/full;
#   output_closed       standard output closed;
#   output_nonblocking  output a non-blocking pipe that nothing reads, and
#                       a name of 1 MiB, more than the pipe holds;
#   pipe_closed         output a pipe that nobody reads any more;
#   pipe_closed_sigpipe_ignored  the same, with SIGPIPE ignored;
#   file_too_large [BYTES]  output a file under a 1 KiB file-size limit,
#                       with SIGXFSZ ignored, and a name of BYTES (2 KiB)
#                       from a file, whose rest for the next reader goes
#                       to $work/rest;
#   file_too_large_signal [BYTES]  the same, with SIGXFSZ as default;
#   input_nonblocking   input a non-blocking pipe that nothing is written
#                       to yet;
#   input_directory     input a directory;
#   input_closed        standard input closed;
#   name_memory         a name too long for a 64 MiB address-space limit;
#   height_memory       a height too long for it;
#   full_disk_name_memory  output to /dev/full and a name too long;
#   name_memory_file    a name of 20 MB from a file under a 16 MiB
#                       address-space limit, whose rest for the next reader
#                       goes to $work/rest;
#   address_space KIB   an address-space limit of KIB KiB.
failing_run() {
  local answers=$work/answers
  echo "abc 17 1.72" >"$answers"
  require perl "it gives the program the pipes that fail"
  # Runs the program with SIGPIPE as $1 says (DEFAULT or IGNORE) and its
  # output ($2 "out") or its input ($2 "in") a pipe: one that nobody reads
  # or writes to, made non-blocking, where $3 is 1, or with no reader at
  # all where $3 is 0.
  # Runs a command, with the signals set as the leading NAME=DEFAULT or
  # NAME=IGNORE say (a shell cannot set one that was ignored at its start),
  # and exits with its status, or 128 and the number of the signal that
  # ended it: the shell that runs this then reports no signal on the
  # check's own output, where ctest looks for the reason of a skip.
  cat >"$work/wait.pl" <<'PERL'
use strict;
while (@ARGV && $ARGV[0] =~ /^([A-Z]+)=(DEFAULT|IGNORE)$/) {
  $SIG{$1} = $2;
  shift;
}
my $pid = fork // die "fork: $!";
if ($pid == 0) {
  exec @ARGV or die "exec: $!";
}
waitpid($pid, 0);
exit($? & 127 ? 128 + ($? & 127) : $? >> 8);
PERL
  cat >"$work/pipe.pl" <<'PERL'
use strict;
use Fcntl;
my ($sigpipe, $stream, $nonblocking, @command) = @ARGV;
$SIG{PIPE} = $sigpipe;
pipe(my $reader, my $writer) or die "pipe: $!";
my ($theirs, $ours) = $stream eq 'out' ? ($writer, $reader) : ($reader, $writer);
if ($nonblocking) {
  fcntl($theirs, F_SETFL, fcntl($theirs, F_GETFL, 0) | O_NONBLOCK) or die "fcntl: $!";
} else {
  close $ours;
}
my $pid = fork // die "fork: $!";
if ($pid == 0) {
  open($stream eq 'out' ? *STDOUT : *STDIN, $stream eq 'out' ? '>&' : '<&', $theirs) or die "dup: $!";
  exec @command or die "exec: $!";
}
close $theirs;
waitpid($pid, 0);
exit($? & 127 ? 128 + ($? & 127) : $? >> 8);
PERL
  status=0
  case $1 in
    full_disk) scheda <"$answers" >"$(full_disk)" 2>"$work/err" || status=$? ;;
    output_closed) scheda <"$answers" 2>"$work/err" >&- || status=$? ;;
    output_nonblocking)
      { head -c 1048576 /dev/zero | tr '\0' n; echo " 17 1.72"; } >"$work/long"
      perl "$work/pipe.pl" DEFAULT out 1 scheda <"$work/long" >"$work/out" 2>"$work/err" || status=$?
      ;;
    pipe_closed) perl "$work/pipe.pl" DEFAULT out 0 scheda <"$answers" 2>"$work/err" || status=$? ;;
    pipe_closed_sigpipe_ignored) perl "$work/pipe.pl" IGNORE out 0 scheda <"$answers" 2>"$work/err" || status=$? ;;
    file_too_large | file_too_large_signal)
      { head -c "${2:-2048}" /dev/zero | tr '\0' n; echo " 17 1.72 and more"; } >"$work/long"
      local sigxfsz=IGNORE
      [ "$1" != file_too_large_signal ] || sigxfsz=DEFAULT
      # What is left of the input for the next reader goes into $work/rest.
      exec 4<"$work/long"
      perl "$work/wait.pl" XFSZ="$sigxfsz" bash -c 'ulimit -f 1 && exec scheda' \
        <&4 >"$work/out" 2>"$work/err" || status=$?
      cat <&4 >"$work/rest"
      exec 4<&-
      ;;
    input_nonblocking) perl "$work/pipe.pl" DEFAULT in 1 scheda >"$work/out" 2>"$work/err" || status=$? ;;
    input_directory) scheda </ >"$work/out" 2>"$work/err" || status=$? ;;
    input_closed) scheda >"$work/out" 2>"$work/err" <&- || status=$? ;;
    name_memory | height_memory | full_disk_name_memory)
      local output=$work/out what=${1%_memory}
      [ "$1" != full_disk_name_memory ] || output=$(full_disk) what=name
      # shellcheck disable=SC2016 # The inner shell expands them.
      too_long "$what" | perl "$work/wait.pl" bash -c 'ulimit -v 65536 && exec scheda >"$1"' _ "$output" 2>"$work/err" ||
        status=$?
      ;;
    name_memory_file)
      { head -c 20000000 /dev/zero | tr '\0' n; echo " 17 1.72 and more"; } >"$work/long"
      exec 4<"$work/long"
      # shellcheck disable=SC2016 # The inner shell expands them.
      perl "$work/wait.pl" bash -c 'ulimit -v 16384 && exec scheda' <&4 >"$work/out" 2>"$work/err" ||
        status=$?
      cat <&4 >"$work/rest"
      exec 4<&-
      ;;
    address_space)
      # shellcheck disable=SC2016 # The inner shell expands them.
      perl "$work/wait.pl" bash -c 'ulimit -v "$1" && exec scheda' _ "$2" <"$answers" >"$work/out" 2>"$work/err" ||
        status=$?
      ;;
    *) fail "no failing run $1" ;;
  esac
  [ -f "$work/out" ] || : >"$work/out"
}

# The text of the document $1 as a reader reads it, a line for each of
# its lines: the manual page's requests and escapes taken out (its font
# requests joining their words as they set them).
prose_lines() {
  case $1 in
    *.[1-9].in)
      awk '
        # The words of a request line, a quoted one being one word.
        function words(line, list,   n, word) {
          n = 0
          while (line != "") {
            sub(/^ +/, "", line)
            if (line == "") break
            if (substr(line, 1, 1) == "\"") {
              match(line, /^"[^"]*"?/)
              word = substr(line, 2, RLENGTH - 1); sub(/"$/, "", word)
            } else {
              match(line, /^[^ ]+/)
              word = substr(line, RSTART, RLENGTH)
            }
            list[++n] = word
            line = substr(line, RLENGTH + 1)
          }
          return n
        }
        /^\.(B|I|SM)( |$)/ { n = words(substr($0, length($1) + 2), list); text = ""
          for (i = 1; i <= n; i++) text = text (i > 1 ? " " : "") list[i]
          print text; next }
        /^\.(BR|RB|BI|IB|IR|RI)( |$)/ { n = words(substr($0, length($1) + 2), list); text = ""
          for (i = 1; i <= n; i++) text = text list[i]
          print text; next }
        /^\./ { print ""; next }
        { print }' "$1" |
        sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' -e 's/\\[%&]//g' -e 's/\\(bu/-/g'
      ;;
    *) cat "$1" ;;
  esac
}

# The text of the document $1 as one line, as a reader reads it: its
# prose_lines joined, and runs of blanks made one.
prose() {
  prose_lines "$1" | joined
}

# The lines of the document $1 where its prose first says the words $2,
# as "FIRST LAST", or a failure where it does not say them.
prose_place() {
  # The words come through the environment, which takes no escapes.
  prose_lines "$1" | words=$2 awk '
    {
      piece = $0 " "
      gsub(/ +/, " ", piece)
      if (substr(text, length(text)) == " " && substr(piece, 1, 1) == " ") piece = substr(piece, 2)
      start[NR] = length(text) + 1
      text = text piece
    }
    END {
      at = index(text, ENVIRON["words"])
      if (!at) exit 1
      for (i = 1; i <= NR; i++) {
        if (start[i] <= at) first = i
        if (start[i] <= at + length(ENVIRON["words"]) - 1) last = i
      }
      print first, last
    }'
}
