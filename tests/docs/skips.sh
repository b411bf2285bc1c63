#!/usr/bin/env bash
# Checks that each package or locale whose absence skips a test of this
# build is in the README's apt-get line or its sentence on skipped tests,
# and that each locale that sentence names is one a test needs.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
require dpkg "it tells a tool's package"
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
done < <(grep -oE 'scheda_add_tool_test\([^ ]+ +[A-Z0-9_]+' "$sources/tests/CMakeLists.txt" |
  sed 's/.* //' | sort -u)
# The scripts this build's tests run, and those they source, as the
# scripts write it (relative to their own folder), to the last.
grep -oE "$sources/(tests|bench)/[a-z_/]+(\.sh|/run)" "$work/list" | sort -u >"$work/scripts"
cp "$work/scripts" "$work/new"
while [ -s "$work/new" ]; do
  while read -r script; do
    # shellcheck disable=SC2016 # The line sourced, as the scripts write it.
    sed -nE 's#^\. "\$\(dirname "\$(0|\{BASH_SOURCE\[0\]\})"\)/(.*)"$#\2#p' "$script" |
      while read -r sourced; do realpath -m "${script%/*}/$sourced"; done
  done <"$work/new" | sort -u | comm -13 "$work/scripts" - >"$work/found"
  sort -u "$work/scripts" "$work/found" -o "$work/scripts"
  mv "$work/found" "$work/new"
done
# Each asks for its tools through the prelude's require.
while read -r script; do
  grep -oE '(^|[^a-z_])require [a-z][a-z0-9+.-]*' "$script" | sed 's/.* //' || true
done <"$work/scripts" >>"$tools"
find "$sources/tests" -name '*.cpp' -exec grep -ohE '<< "[a-z][a-z0-9+.-]* is not installed' {} + |
  cut -d '"' -f 2 | cut -d ' ' -f 1 >>"$tools"
section "$readme" "## Build and run" >"$work/section"
apt=$(grep -E '^(sudo )?apt-get .*install' "$work/section" | words) ||
  fail "README.md's '## Build and run' has no apt-get install line"
# The lines of the README's apt-get line and of its sentence on skipped
# tests, which name the places of a mismatch.
heading=$(grep -nxF "## Build and run" "$readme" | head -n 1 | cut -d : -f 1)
apt_line=README.md:$((heading + $(grep -nE '^(sudo )?apt-get .*install' "$work/section" | head -n 1 | cut -d : -f 1)))
# The paragraph that says which tests are skipped, and why.
awk 'BEGIN { RS = "" } /skipped/' "$work/section" | joined >"$work/skips"
[ -s "$work/skips" ] || fail "README.md's '## Build and run' says of no test that it is skipped"
skips_line=README.md:$((heading + $(grep -n 'skipped' "$work/section" | head -n 1 | cut -d : -f 1)))
# Each tool's paths, as dpkg may know it: the one PATH finds, the same
# through its folder's real path (/usr/bin/x where PATH finds /bin/x
# through the link /bin), and the file a link names. dpkg is asked once
# for them all, as each call takes a tenth of a second.
unknown=()
while read -r tool; do
  if ! path=$(command -v "$tool"); then
    unknown+=("$tool")
    continue
  fi
  folder=$(cd "${path%/*}" && pwd -P)
  printf '%s\t%s\n' "$tool" "$path" "$tool" "$folder/${path##*/}" "$tool" "$(readlink -f "$path")"
done < <(sort -u "$tools") >"$work/paths"
# dpkg -S writes "PACKAGE: PATH" for each path a package holds.
cut -f 2 "$work/paths" | sort -u | xargs -r dpkg -S >"$work/owners" 2>/dev/null || true
# Each tool, its path, and the package of the first of its paths that one
# holds, or none.
awk -F '\t' 'NR == FNR { at = index($0, ": /"); if (at) owner[substr($0, at + 2)] = substr($0, 1, at - 1); next }
  !($1 in tool) { tool[$1] = $2; order[++tools] = $1 }
  !($1 in package) && ($2 in owner) { package[$1] = owner[$2]; sub(/:.*/, "", package[$1]) }
  END { for (i = 1; i <= tools; i++) print order[i] "\t" tool[order[i]] "\t" package[order[i]] }' \
  "$work/owners" "$work/paths" >"$work/packages"
# shellcheck disable=SC2016 # dpkg-query's format, not the shell's.
cut -f 3 "$work/packages" | sort -u | grep . | xargs -r dpkg-query -W -f='${Package}\t${Essential}\n' \
  >"$work/essential" || fail "dpkg-query knows not every package of $(cut -f 3 "$work/packages" | joined)"
while IFS=$'\t' read -r tool path package; do
  [ -n "$package" ] || fail "no Debian package holds $path, the $tool that a test needs"
  grep -qxF "$package"$'\t'yes "$work/essential" && continue
  grep -qxF "$package" <<<"$apt" || words <"$work/skips" | grep -qxF "$package" ||
    mismatch "$apt_line" "a test is skipped without $tool (Debian's $package), which neither this apt-get line installs nor the sentence on skipped tests ($skips_line) names"
done <"$work/packages"
# The locales that a test needs installed, and those the README names.
grep -v '^#' "$sources/tests/fixture/locales.txt" | cut -d ' ' -f 2 | sort -u >"$work/needed"
grep -oE '[A-Za-z_]+\.UTF-8' "$work/skips" | sort -u >"$work/named"
while read -r locale; do
  mismatch "$skips_line" "tests are skipped without the locale $locale (tests/fixture/locales.txt), which this sentence on skipped tests does not name"
done < <(comm -23 "$work/needed" "$work/named")
while read -r locale; do
  mismatch "$skips_line" "the sentence on skipped tests names the locale $locale, which no test needs (tests/fixture/locales.txt)"
done < <(comm -13 "$work/needed" "$work/named")
[ ${#unknown[@]} -eq 0 ] ||
  skip "${unknown[*]} not installed, so its package is not known; the rest agrees"
