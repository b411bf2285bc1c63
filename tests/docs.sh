#!/usr/bin/env bash
# Runs the examples of the README and the manual page against the program,
# and checks the lists, dates and numbers the documents state against
# where each comes from:
#   readme_session  the session under "A session", typed at a terminal,
#                   each answer after its prompt shows;
#   readme_pipe     each README example that feeds the program through a
#                   pipe;
#   readme_answers  each row of the table of answers;
#   man_session     the manual page's session at a console;
#   man_pipe        the manual page's example fed through a pipe;
#   architectures   the architectures under "Other architectures", the
#                   Debian ones of cmake/cross/, and the toolchain files the
#                   documents name, which exist;
#   man_date        the manual page's date and version: placeholders in its
#                   source, the release heading's and the project's in the
#                   page of the build;
#   workflows       CONTRIBUTING's table of workflows, the presets'
#                   workflows, in the order .ci/run runs them;
#   timeouts        CONTRIBUTING's sentence on timeouts, the test presets'
#                   timeouts and the tests' TIMEOUT properties;
#   skips           each package or locale whose absence skips a test of
#                   this build, in the README's apt-get line or its sentence
#                   on skipped tests, and each locale that sentence names
#                   one a test needs;
#   bench_table     the README's benchmark table, as bench/run prints it,
#                   at the project's version.
# Usage: docs.sh KIND PROGRAM MAN_PAGE VERSION BUILD CMAKE CONFIG
# (the built program, the configured manual page, project()'s version, the
# build folder, the cmake that configured it, and the configuration, which
# a multi-config build needs to list its tests).
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"
set -o pipefail
sources=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=../packaging/release-heading.sh
. "$sources/packaging/release-heading.sh"
kind=$1 program=$2 page=$3 version=$4 build=$5 cmake=$6 config=${7:-}
readme=$sources/README.md
contributing=$sources/CONTRIBUTING.md
man_source=$sources/doc/scheda.1.in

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

# Whether the file $1, its CRs dropped, holds the bytes of the file $2,
# within ten seconds.
shows_within() {
  local i
  for ((i = 0; i < 200; i++)); do
    tr -d '\r' <"$1" | cmp -s - "$2" && return 0
    sleep 0.05
  done
  return 1
}

# Runs the command $1 at a pseudo-terminal, as util-linux's script(1)
# makes one, typing each answer of the example file $2 (lines_typed) once
# its prompt shows, and checks that the screen shows exactly the example's
# lines, the answers echoed as a terminal echoes them, and that the run
# exits 0. What the example calls $3 names it in a failure.
typed_session() {
  local line what text status=0 i
  command -v script >/dev/null || skip "script (util-linux) is not installed, which makes a terminal"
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
        diff <(tr -d '\r' <"$work/screen") "$work/expected" >&2 || true
        fail "$3: the screen above (<) is not the example's (>) before the answer '$text' is typed"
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
  if ! cmp -s "$work/shown" "$work/expected"; then
    diff "$work/shown" "$work/expected" >&2 || true
    fail "$3: the terminal showed the lines above (<), not the example's (>)"
  fi
  [ "$status" -eq 0 ] || fail "$3: the session exited $status ($(cat "$work/script.err"))"
}

# Runs the command line $1 through bash, and checks that it writes the
# lines of the file $2 and exits 0. What the example calls $3 names it in a
# failure.
piped() {
  local status=0
  bash -o pipefail -c "$1" </dev/null >"$work/out" || status=$?
  if ! cmp -s "$work/out" "$2"; then
    diff "$work/out" "$2" >&2 || true
    fail "$3: '$1' wrote the lines above (<), not the example's (>)"
  fi
  [ "$status" -eq 0 ] || fail "$3: '$1' exited $status"
}

# The examples of the manual page's EXAMPLES section, each .nf block into
# a file $work/man.N of its plain text, and the lines typed in bold into
# $work/man.N.bold; prints how many.
man_examples() {
  awk -v prefix="$work/man." '
    /^\.SH / { inside = ($0 == ".SH EXAMPLES"); next }
    !inside { next }
    /^\.nf$/ { n++; out = prefix n; bold = out ".bold"; printf "" > bold; next }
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
    fail "the manual page's example sets in bold '$(joined <"$1.bold")', not its command and answers '$(joined <"$expected")'"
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

# A number from one to twelve written as a word, as the documents write
# small numbers.
number_word() {
  local names=(zero one two three four five six seven eight nine ten eleven twelve)
  echo "${names[$1]:-$1}"
}

case $kind in
  readme_session)
    section "$readme" "## A session" | blocks text >/dev/null
    [ -f "$work/text.1" ] || fail "README.md has no text block under '## A session'"
    command=$(lines_typed "$work/text.1" "$work/lines")
    grep -q '^typed ' "$work/lines" || fail "the README's session types no answer after a prompt"
    typed_session "$command" "$work/lines" "the README's session"
    ;;
  readme_pipe)
    count=$(blocks text <"$readme")
    examples=0
    for ((n = 1; n <= count; n++)); do
      first=$(head -n 1 "$work/text.$n")
      case $first in '$ '*'| scheda') ;; *) continue ;; esac
      tail -n +2 "$work/text.$n" >"$work/lines"
      piped "${first#\$ }" "$work/lines" "the README's example '$first'"
      examples=$((examples + 1))
    done
    [ "$examples" -gt 0 ] || fail "README.md has no text block that starts '\$ ... | scheda'"
    ;;
  readme_answers)
    rows=0
    while IFS='|' read -r _ input student _; do
      input=${input# } input=${input% } student=${student# } student=${student% }
      if [ "$input" = nothing ]; then
        typed=""
      elif [[ $input =~ ^\`([^\`]*)\` ]]; then
        typed=${BASH_REMATCH[1]}
      else
        fail "the answers table's input '$input' is neither 'nothing' nor in backticks"
      fi
      status=0
      printf '%s' "$typed" | scheda >"$work/out" || status=$?
      [ "$status" -eq 0 ] || fail "the answers table's input '$input' made the program exit $status"
      [ "$(wc -l <"$work/out")" -eq 10 ] || fail "the answers table's input '$input' gave $(wc -l <"$work/out") lines, not ten"
      shown=$(tail -n 4 "$work/out" | awk 'NR > 1 { printf ", " } { printf "%s", $0 }')
      [ "$shown" = "$student" ] ||
        fail "the answers table shows '$student' for $input, but the program shows '$shown'"
      rows=$((rows + 1))
    done < <(awk '
      /^\| input \| student lines \(name, age, height, surname\) \|$/ { table = 1; next }
      table && /^\|---/ { next }
      table && /^\|/ { print; next }
      { table = 0 }' "$readme")
    [ "$rows" -gt 0 ] || fail "README.md has no table headed '| input | student lines (name, age, height, surname) |'"
    ;;
  man_session | man_pipe)
    count=$(man_examples)
    examples=0
    for ((n = 1; n <= count; n++)); do
      command=$(lines_typed "$work/man.$n" "$work/lines")
      # A session sets its answers in bold, as well as its command.
      if [ "$(wc -l <"$work/man.$n.bold")" -gt 1 ]; then
        [ "$kind" = man_session ] || continue
        bold_is_typed "$work/man.$n" "$work/lines"
        typed_session "$command" "$work/lines" "the manual page's session"
      else
        [ "$kind" = man_pipe ] || continue
        case $command in *'| scheda') ;; *) fail "the manual page's example '$command' is neither a session nor a pipe" ;; esac
        bold_is_typed "$work/man.$n"
        tail -n +2 "$work/man.$n" >"$work/out.expected"
        piped "$command" "$work/out.expected" "the manual page's example '$command'"
      fi
      examples=$((examples + 1))
    done
    [ "$examples" -gt 0 ] || fail "the manual page's EXAMPLES have no ${kind#man_} example"
    ;;
  architectures)
    command -v dpkg-architecture >/dev/null || skip "dpkg-architecture is not installed (dpkg-dev)"
    dpkg-architecture -L | sort -u >"$work/debian"
    # The first sentence of the section names the architectures; the later
    # ones say what became of some of them.
    section "$readme" "### Other architectures" | joined |
      sed -E 's/^ *//; s/([^.]*(\.[^ ][^.]*)*)\. .*/\1/' >"$work/sentence"
    [ -s "$work/sentence" ] || fail "README.md has no section '### Other architectures'"
    words <"$work/sentence" | sort -u | comm -12 - "$work/debian" >"$work/named"
    debian_toolchains >"$work/toolchains"
    missing=$(comm -13 "$work/named" "$work/toolchains" | joined)
    extra=$(comm -23 "$work/named" "$work/toolchains" | joined)
    [ -z "$missing" ] ||
      fail "cmake/cross/ has toolchain files for ${missing% }, which README.md's '### Other architectures' does not name in: $(cat "$work/sentence")"
    [ -z "$extra" ] ||
      fail "README.md's '### Other architectures' names ${extra% }, for which cmake/cross/ has no toolchain file"
    # The Windows toolchain files, told apart as tests/CMakeLists.txt does.
    for toolchain in "$sources"/cmake/cross/*.cmake; do
      grep -q '^set(CMAKE_SYSTEM_NAME Windows)$' "$toolchain" || continue
      path=cmake/cross/${toolchain##*/}
      section "$readme" "### Windows" | grep -qF "$path" ||
        fail "README.md's '### Windows' does not name the toolchain file $path"
    done
    for document in "$readme" "$contributing"; do
      while read -r path; do
        [ -f "$sources/$path" ] || fail "${document##*/} names $path, which does not exist"
      done < <(grep -oE 'cmake/cross/[A-Za-z0-9_.-]+\.cmake' "$document" | sort -u)
    done
    ;;
  man_date)
    # The source holds the placeholders, which configuring fills in.
    th=$(grep '^\.TH ' "$man_source") || fail "doc/scheda.1.in has no .TH line"
    [ "$(wc -l <<<"$th")" -eq 1 ] || fail "doc/scheda.1.in has more than one .TH line"
    placeholders='^\.TH [A-Z]+ [0-9] "@SCHEDA_RELEASE_DATE@" "scheda @PROJECT_VERSION@" '
    [[ $th =~ $placeholders ]] ||
      fail "doc/scheda.1.in's .TH line must read the date and version from @SCHEDA_RELEASE_DATE@ and @PROJECT_VERSION@: $th"
    fixed=$(grep -nE '[0-9]{4}-[0-9]{2}-[0-9]{2}|(^|[^0-9.])[0-9]+\.[0-9]+\.[0-9]+([^0-9.]|$)' "$man_source" || true)
    [ -z "$fixed" ] || fail "doc/scheda.1.in holds a fixed date or version: $fixed"
    # The page of the build shows the release heading's date and the
    # project's version.
    time=$(release_time "$version" "$sources/CHANGELOG.md") ||
      fail "CHANGELOG.md has no release heading '## $version - YYYY-MM-DD HH:MM UTC'"
    date=${time% *}
    project=$(sed -n '/^project(/,/)/s/^ *VERSION \([^ )]*\).*/\1/p' "$sources/CMakeLists.txt")
    [ "$project" = "$version" ] || fail "project() names version '$project', the build '$version'"
    built=$(grep '^\.TH ' "$page") || fail "the page $page has no .TH line"
    [[ $built == ".TH SCHEDA 1 \"$date\" \"scheda $version\" "* ]] ||
      fail "the built page's .TH line does not show the release date $date and version $version: $built"
    ;;
  workflows)
    section "$contributing" "## Workflows" >"$work/section"
    # shellcheck disable=SC2016 # The backticks are Markdown's.
    sed -n 's/^| `\([^`]*\)` |.*/\1/p' "$work/section" >"$work/table"
    [ -s "$work/table" ] || fail "CONTRIBUTING.md's '## Workflows' has no table of workflows"
    (cd "$sources" && "$cmake" --list-presets=workflow) |
      sed -n 's/^ *"\([^"]*\)".*/\1/p' >"$work/presets"
    [ -s "$work/presets" ] || fail "cmake --list-presets=workflow lists no workflow"
    missing=$(sort "$work/table" | comm -13 - <(sort "$work/presets") | joined)
    extra=$(sort "$work/table" | comm -23 - <(sort "$work/presets") | joined)
    [ -z "$extra" ] || fail "CONTRIBUTING.md's table names workflows that CMakePresets.json lacks: ${extra% }"
    [ -z "$missing" ] || fail "CONTRIBUTING.md's table lacks the workflows ${missing% } of CMakePresets.json"
    [ "$(sort "$work/table" | uniq -d)" = "" ] || fail "CONTRIBUTING.md's table names a workflow twice"
    # .ci/run runs them all in the table's order: the one it names first,
    # then the others in the presets' order. The section counts them where
    # it says "all N".
    # shellcheck disable=SC2016 # The command substitution is .ci/run's.
    grep -qF -- '$(cmake --list-presets=workflow)' "$sources/.ci/run" ||
      fail ".ci/run does not take its workflows from cmake --list-presets=workflow"
    first=$(sed -n 's/^workflows=(\([^ )]*\))$/\1/p' "$sources/.ci/run")
    [ -n "$first" ] || fail ".ci/run names no workflow to run first, as workflows=(NAME)"
    { echo "$first"; grep -vxF "$first" "$work/presets"; } >"$work/ci"
    cmp -s "$work/ci" "$work/table" ||
      fail ".ci/run runs the workflows '$(joined <"$work/ci")', not CONTRIBUTING.md's '$(joined <"$work/table")' in that order"
    all=$(joined <"$work/section" | grep -oE '\ball [a-z]+ in\b' | cut -d ' ' -f 2 || true)
    if [ -n "$all" ]; then
      count=$(number_word "$(wc -l <"$work/table")")
      [ "$all" = "$count" ] || fail "CONTRIBUTING.md's '## Workflows' says all $all, but its table has $count"
    fi
    ;;
  timeouts)
    sentence=$(joined <"$contributing" | grep -oE 'Every test runs under a timeout of ([^.]|\.[^ ])*\.') ||
      fail "CONTRIBUTING.md has no sentence 'Every test runs under a timeout of ...'"
    # The test presets' timeouts, each resolved through what it inherits.
    cat >"$work/presets.cmake" <<'EOF'
file(READ ${presets} json)
string(JSON count LENGTH "${json}" testPresets)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON name GET "${json}" testPresets ${i} name)
  string(JSON hidden ERROR_VARIABLE none GET "${json}" testPresets ${i} hidden)
  string(JSON parent ERROR_VARIABLE none GET "${json}" testPresets ${i} inherits)
  string(JSON timeout ERROR_VARIABLE none GET "${json}" testPresets ${i} execution timeout)
  message("${name} ${hidden} ${parent} ${timeout}")
endforeach()
EOF
    "$cmake" -Dpresets="$sources/CMakePresets.json" -P "$work/presets.cmake" 2>&1 >/dev/null |
      sed "s/[^ ]*-NOTFOUND/-/g" >"$work/presets" || fail "CMakePresets.json could not be read"
    resolve() {
      local name hidden parent timeout
      read -r name hidden parent timeout < <(grep "^$1 " "$work/presets")
      if [ "$timeout" = - ] && [ "$parent" != - ]; then resolve "$parent"; else echo "$timeout"; fi
    }
    default=$(resolve base)
    [[ $default =~ ^[0-9]+$ ]] || fail "the base test preset has no timeout"
    # The tests' names, as patterns with * for what CMake fills in, and
    # their TIMEOUT properties, from every CMakeLists.txt.
    find "$sources" -path "$sources/build" -prune -o -path "$sources/.git" -prune -o \
      -name CMakeLists.txt -print | sort | xargs cat | joined >"$work/cmake"
    grep -oE '(add_test\(NAME|scheda_add_tool_test\() *[^ )]+' "$work/cmake" |
      sed -E 's/.*[( ]//; s/\$\{[^}]*\}/*/g' | sort -u >"$work/tests"
    grep -oE 'set_tests_properties\([^)]*\)' "$work/cmake" | grep ' TIMEOUT ' |
      while read -r call; do
        listed=${call#set_tests_properties(}
        listed=${listed%% PROPERTIES*}
        timeout=${call#* TIMEOUT }
        timeout=${timeout%%[ )]*}
        for name in $listed; do
          echo "$(sed -E 's/\$\{[^}]*\}/*/g' <<<"$name") $timeout"
        done
      done >"$work/timed"
    # A name of the sentence covers a test when the test's name is it, or
    # starts with it and a dot; a test matches a timed one when either name
    # matches the other as a pattern.
    covers() {
      [[ $2 == "$1" || $2 == "$1".* ]]
    }
    timed_as() {
      local name timeout
      while read -r name timeout; do
        # shellcheck disable=SC2053 # Each name is a pattern.
        [[ $1 == $name || $name == $1 ]] && [ "$timeout" = "$2" ] && return 0
      done <"$work/timed"
      return 1
    }
    # The sentence's clauses: the names before each number are the tests
    # and workflows it gives, and "plus" starts the clause of a timeout
    # added to a run time.
    names=() plus="" previous=""
    clauses=$work/clauses
    : >"$clauses"
    for word in $(words <<<"${sentence#Every test runs under a timeout of }"); do
      if [[ $word =~ ^[0-9]+$ ]]; then
        if [ "$previous" = plus ]; then plus=$word; fi
        echo "$word ${names[*]}" >>"$clauses"
        names=()
      elif grep -q "^$word " "$work/presets" || grep -qE "^${word//./\\.}([._]|$)" "$work/tests"; then
        names+=("$word")
      fi
      previous=$word
    done
    [ "$(head -n 1 "$clauses" | cut -d ' ' -f 1)" = "$default" ] ||
      fail "CONTRIBUTING.md says '$sentence', but a test runs under the test presets' $default seconds"
    # After the last number, only the clause of a timeout added to a run
    # time names tests.
    after=${names[*]}
    while read -r timeout given; do
      [ "$timeout" = "$default" ] && [ -z "$given" ] && continue
      [ "$timeout" = "$plus" ] && { after="$after $given"; continue; }
      # A name is a workflow whose test preset has that timeout, or the
      # start of the names of tests that each have it.
      for name in $given; do
        if grep -q "^$name " "$work/presets" && [ "$(resolve "$name")" = "$timeout" ]; then
          continue
        fi
        covered=""
        while read -r test; do
          covers "$name" "${test%%\**}" || covers "$name" "$test" || continue
          timed_as "$test" "$timeout" ||
            fail "CONTRIBUTING.md gives the $name tests $timeout seconds, but the test $test has no TIMEOUT $timeout"
          covered=yes
        done <"$work/tests"
        [ -n "$covered" ] ||
          fail "CONTRIBUTING.md gives $name $timeout seconds, but its test preset has $(resolve "$name")"
      done
    done <"$clauses"
    # Each timeout that the presets or the tests set, the sentence gives.
    while read -r name hidden _ timeout; do
      [ "$hidden" = ON ] || [ "$timeout" = - ] || [ "$timeout" = "$default" ] && continue
      grep -qE "^$timeout( .*)? $name( |$)" "$clauses" ||
        fail "the $name test preset's timeout is $timeout seconds, which CONTRIBUTING.md does not give it: $sentence"
    done <"$work/presets"
    while read -r test timeout; do
      if [[ $timeout =~ ^[0-9]+$ ]]; then
        given=$(sed -n "s/^$timeout //p" "$clauses")
        found=""
        for name in $given; do
          covers "$name" "${test%%\**}" && found=yes
        done
        [ -n "$found" ] ||
          fail "the test $test has TIMEOUT $timeout, which CONTRIBUTING.md does not give it: $sentence"
      else
        # A timeout computed from a run time: math(EXPR var "${..._SECONDS} + N").
        variable=${timeout#\$\{} variable=${variable%\}}
        added=$(grep -oE "math\(EXPR ${variable//\*/} \"\\\$\{[A-Z_]+_SECONDS\} \+ [0-9]+\"\)" "$work/cmake" |
          grep -oE '[0-9]+"\)$' | tr -d '")') ||
          fail "the test $test has TIMEOUT $timeout, which is neither a number nor a run time plus some seconds"
        if ((added % 60 == 0)); then
          minutes=$((added / 60))
          [ "$minutes" -eq 1 ] && wanted="plus $(number_word 1) minute" || wanted="plus $(number_word "$minutes") minutes"
        else
          wanted="plus $added seconds"
        fi
        grep -qF "$wanted" <<<"$sentence" || [ "$plus" = "$added" ] ||
          fail "the test $test gets its run time plus $added seconds, but CONTRIBUTING.md says: $sentence"
        found=""
        for name in $after; do
          [[ ${test%%\**} == "$name"* ]] && found=yes
        done
        [ -n "$found" ] || fail "CONTRIBUTING.md does not say which test gets its run time plus $added seconds: $sentence"
      fi
    done <"$work/timed"
    ;;
  skips)
    command -v dpkg >/dev/null || skip "dpkg is not installed, which tells a tool's package"
    # The tools whose absence skips a test of this build: those of
    # scheda_add_tool_test, and those that the test scripts and programs
    # ask for. The checks of the packages themselves (labels package and
    # rpm) are the package workflow's, whose tools CONTRIBUTING names.
    # They are listed from a copy of the build's test files: ctest, even
    # when it only lists, rewrites the log of the run this test is part of,
    # from which the run's skips are told, and runs the build's custom
    # commands, which in the coverage build clear its counts.
    mkdir "$work/listing"
    (cd "$build" && find . -name CTestTestfile.cmake -exec cp --parents {} "$work/listing" \;) ||
      fail "the test files of $build could not be copied"
    "${cmake%/*}/ctest" --test-dir "$work/listing" -C "$config" -N -V -LE '^(package|rpm)$' \
      >"$work/list" 2>&1 ||
      fail "ctest could not list the tests of $build"
    tools=$work/tools
    while read -r variable; do
      grep -oE "find_program\($variable [^ )]+" "$sources/tests/CMakeLists.txt" | sed 's/.* //' >>"$tools" ||
        fail "tests/CMakeLists.txt finds no program for $variable"
    done < <(grep -oE 'scheda_add_tool_test\([^ ]+ +[A-Z_]+' "$sources/tests/CMakeLists.txt" |
      sed 's/.* //' | sort -u)
    # The scripts this build's tests run, and those they source.
    grep -oE "$sources/tests/[a-z_]+\.sh" "$work/list" | sort -u >"$work/scripts"
    while read -r script; do
      # shellcheck disable=SC2016 # The line sourced, as the scripts write it.
      sed -n 's|^\. "$(dirname "$0")/\(.*\)"$|'"$sources/tests/"'\1|p' "$script"
    done <"$work/scripts" >"$work/sourced"
    sort -u "$work/scripts" "$work/sourced" | while read -r script; do
      grep -oE 'command -v [a-z][a-z0-9+.-]* >/dev/null \|\| skip' "$script" | cut -d ' ' -f 3 || true
    done >>"$tools"
    grep -ohE '<< "[a-z][a-z0-9+.-]* is not installed' "$sources"/tests/*.cpp "$sources"/tests/program/*.cpp |
      cut -d '"' -f 2 | cut -d ' ' -f 1 >>"$tools"
    section "$readme" "## Build and run" >"$work/section"
    apt=$(grep -E '^(sudo )?apt-get .*install' "$work/section" | words) ||
      fail "README.md's '## Build and run' has no apt-get install line"
    # The paragraph that says which tests are skipped, and why.
    awk 'BEGIN { RS = "" } /skipped/' "$work/section" | joined >"$work/skips"
    [ -s "$work/skips" ] || fail "README.md's '## Build and run' says of no test that it is skipped"
    unknown=()
    while read -r tool; do
      if ! path=$(command -v "$tool"); then
        unknown+=("$tool")
        continue
      fi
      # dpkg knows a file by its package's path: /usr/bin/x where PATH
      # finds /bin/x through the link /bin, and a link itself by its name.
      folder=$(cd "${path%/*}" && pwd -P)
      package=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$folder/${path##*/}" 2>/dev/null ||
        dpkg -S "$(readlink -f "$path")" 2>/dev/null) ||
        fail "no Debian package holds $path, the $tool that a test needs"
      package=${package%%:*}
      [ "$(dpkg-query -W -f='${Essential}' "$package")" = yes ] && continue
      grep -qxF "$package" <<<"$apt" || words <"$work/skips" | grep -qxF "$package" ||
        fail "a test is skipped without $tool (Debian's $package), which neither README.md's apt-get line installs nor its sentence on skipped tests names: $(cat "$work/skips")"
    done < <(sort -u "$tools")
    # The locales that a test needs installed, and those the README names.
    grep -v '^#' "$sources/tests/fixture/locales.txt" | cut -d ' ' -f 2 | sort -u >"$work/needed"
    grep -oE '[A-Za-z_]+\.UTF-8' "$work/skips" | sort -u >"$work/named"
    missing=$(comm -23 "$work/needed" "$work/named" | joined)
    extra=$(comm -13 "$work/needed" "$work/named" | joined)
    [ -z "$missing" ] ||
      fail "tests are skipped without the locales ${missing% }, which README.md does not name: $(cat "$work/skips")"
    [ -z "$extra" ] || fail "README.md names the locales ${extra% }, which no test needs: $(cat "$work/skips")"
    [ ${#unknown[@]} -eq 0 ] ||
      skip "${unknown[*]} not installed, so its package is not known; the rest agrees"
    ;;
  bench_table)
    # As bench/run does, the figures have a decimal point in any locale.
    export LC_ALL=C
    section "$readme" "## Performance" | blocks text >/dev/null
    [ -f "$work/text.1" ] || fail "README.md's '## Performance' has no text block"
    table=$work/text.1
    # The heading that bench/run prints, its commit named by its release.
    printed=$(grep -oE '^echo "bench/run at .*"$' "$sources/bench/run") ||
      fail "bench/run prints no heading 'bench/run at ...'"
    pattern=${printed#echo \"}
    pattern=${pattern%\"}
    # shellcheck disable=SC2016 # The expansions as bench/run writes them.
    {
      pattern=${pattern//'$commit'/@commit@}
      pattern=${pattern//'$(date -u +%Y-%m-%d)'/@date@}
      pattern=${pattern//'$(nproc)'/@cores@}
    }
    [[ $pattern != *'$'* ]] || fail "bench/run's heading has an expansion this check does not know: $pattern"
    pattern=$(sed -e 's/[][\.*^$+?(){}|/]/\\&/g' -e "s/@commit@/the ${version//./\\\\.} release/" \
      -e 's/@date@/[0-9]{4}-[0-9]{2}-[0-9]{2}/' -e 's/@cores@/[0-9]+/' <<<"$pattern")
    grep -qxE "$pattern" <(head -n 1 "$table") ||
      fail "README.md's benchmark heading '$(head -n 1 "$table")' is not bench/run's at the $version release: $pattern"
    # The table bench/run prints from the figures the README's shows: its
    # awk program, fed them, must print the same lines.
    sed -n "/^awk -v ours_run=/,/^}'\$/p" "$sources/bench/run" |
      sed -e '1,/BEGIN {$/{/BEGIN {$/!d}' -e "s/^.*BEGIN {\$/BEGIN {/" -e "\$s/^}'\$/}/" >"$work/table.awk"
    grep -q '^BEGIN {$' "$work/table.awk" || fail "bench/run has no awk program that prints its table"
    row() {
      grep -F "| $1" "$table" | head -n 1 | awk -F '|' -v column="$2" '{ gsub(/ /, "", $column); print $column }'
    }
    ours_run=$(row instructions,\ one 3) peer_run=$(row instructions,\ one 4)
    ours_us=$(row microseconds 3) peer_us=$(row microseconds 4) time_ratio=$(row microseconds 5)
    per_byte=$(row "instructions per byte" 3) peak=$(row "peak resident" 3)
    mib4=$((4 * 1024 * 1024)) mib64=$((64 * 1024 * 1024))
    runs=$(grep -oE '^runs=[0-9]+$' "$sources/bench/run" | cut -d = -f 2)
    rounds=$(grep -oE '^rounds=[0-9]+$' "$sources/bench/run" | cut -d = -f 2)
    for figure in ours_run peer_run ours_us peer_us time_ratio per_byte peak runs rounds; do
      [[ ${!figure} =~ ^[0-9.]+$ ]] || fail "README.md's benchmark table has no figure $figure"
    done
    awk -v ours_run="$ours_run" -v peer_run="$peer_run" \
      -v ours_long="$(awk -v r="$ours_run" -v b="$per_byte" -v m="$mib4" 'BEGIN { printf "%.0f", r + b * m }')" \
      -v ours_peak="$(awk -v p="$peak" -v m="$mib64" 'BEGIN { printf "%.0f", p * m }')" \
      -v mib4="$mib4" -v mib64="$mib64" \
      -v ours_time="$((ours_us * runs * 1000))" -v peer_time="$((peer_us * runs * 1000))" \
      -v time_ratio="$time_ratio" -v runs="$runs" -v rounds="$rounds" \
      -f "$work/table.awk" >"$work/printed" 2>/dev/null || true
    tail -n +3 "$table" >"$work/shown"
    if ! cmp -s "$work/printed" "$work/shown"; then
      diff "$work/shown" "$work/printed" >&2 || true
      fail "README.md's benchmark table (<) is not what bench/run prints for its figures (>)"
    fi
    [ -z "$(sed -n 2p "$table")" ] || fail "README.md's benchmark heading is not followed by a blank line, as bench/run prints it"
    ;;
  *) fail "unknown kind $kind" ;;
esac
