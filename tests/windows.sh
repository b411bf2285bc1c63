#!/usr/bin/env bash
# Builds the program for 64-bit Windows with Debian's mingw-w64 cross
# compiler, and checks it under wine: the dev build, warnings as errors, and
# the release build, each with its own tests; the release program hardened as
# Windows hardens a program; the ZIP and what it holds, stamped with the
# release time; and the program tests of this machine's runner against
# scheda.exe (case build). Or the same ZIP from two clones of the commit,
# which needs git (case clones).
# Usage: windows.sh build TOOLCHAIN RUNNER
#        windows.sh clones TOOLCHAIN
# TOOLCHAIN is the Windows file of cmake/cross/, and RUNNER this machine's
# build of the program tests (scheda_test). Needs the cross compiler that
# the toolchain file names. wine runs the program only on a machine of its
# processor: elsewhere, or without wine, everything is built and checked
# all the same, and what would run the program is skipped, saying so.
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"
# The names typed at a console are UTF-8, as a user's terminal is, and wine
# reads a terminal in the character set of the locale: a UTF-8 one,
# whatever the caller's, which may be none.
export LC_ALL=C.UTF-8
# Where no session gives a runtime folder (a CI machine, a container),
# wine 10's Wayland driver says so at the console when the first key
# starts wine's desktop, amid the program's output: the check gives one.
if [ -z "${XDG_RUNTIME_DIR-}" ]; then
  export XDG_RUNTIME_DIR=$work/runtime
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
fi
cd "$(dirname "$0")/.."
# shellcheck source=../packaging/release-heading.sh
. packaging/release-heading.sh

kind=$1
toolchain=$2
runner=${3-}
build=build/release-windows

# The program tests that cannot hold there, each left out for its reason
# (tests/program/left_out.txt).
windows_exceptions=$(left_out wine)

compiler=$(sed -n 's/^set(CMAKE_CXX_COMPILER \(.*\))$/\1/p' "$toolchain")
require "$compiler"
require zip "it makes the ZIP"
require zipinfo "Debian's unzip"
# The same ZIP from two clones of the commit, in folders of different
# lengths, one of them built under umask 0002: by the release build and
# cpack alone, as the README gives them. Most of the time is the configure
# step's probes, one after another, so the two clones are built at once.
zip_from_clone() {
  git clone -q "$PWD" "$1"
  (cd "$1" && umask "$2" &&
    cmake --preset release -B "$build" --toolchain "cmake/cross/${toolchain##*/}" \
      --log-level=NOTICE >/dev/null &&
    cmake --build "$build" >/dev/null && cd "$build" && cpack >/dev/null)
  [ -f "$1/$build/$zip" ] || fail "the clone in $1 made no $zip"
}
case $kind in
  clones)
    require git "it clones the sources"
    [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ] ||
      skip "the sources are not a git checkout, so no two clones' ZIPs are compared"
    # shellcheck source=../packaging/version.sh
    . packaging/version.sh
    zip=scheda-$(project_version .)-win64.zip
    zip_from_clone "$work/one" 0022 &
    one=$!
    zip_from_clone "$work/the-other" 0002 &
    other=$!
    built=yes
    wait "$one" || built=""
    wait "$other" || built=""
    [ -n "$built" ] || fail "a clone of the commit did not build its ZIP"
    same "$work/one/$build/$zip" "$work/the-other/$build/$zip" \
      "two clones of the commit make different ZIPs (one under umask 0002)"
    exit 0
    ;;
  build) ;;
  *) fail "unknown case $kind" ;;
esac

processor=$(sed -n 's/^set(CMAKE_SYSTEM_PROCESSOR \(.*\))$/\1/p' "$toolchain")
not_run=""
if ! [ -x "$(command -v wine)" ]; then
  not_run="wine is not installed"
elif [ "$(uname -m)" != "$processor" ]; then
  not_run="wine runs $processor programs on $processor machines only"
fi

# Configures and builds the preset's build, and runs its own tests, each
# executable as one test, where wine can.
build_and_test() {
  cmake --preset "$1" -B "$2" --toolchain "$toolchain" -DBUILD_TESTING=ON \
    --no-warn-unused-cli --log-level=NOTICE >/dev/null
  cmake --build "$2" >/dev/null
  [ -n "$not_run" ] || ctest --test-dir "$2" --output-on-failure >/dev/null ||
    fail "$1: the build's own tests fail under wine (ctest --test-dir $2)"
}
build_and_test dev build/dev-windows
build_and_test release "$build"
(cd "$build" && cpack >/dev/null)

program=$build/app/scheda.exe
[ -f "$program" ] || fail "the release build made no scheda.exe"
OBJDUMP=$(sed -n 's/^CMAKE_OBJDUMP:FILEPATH=//p' "$build/CMakeCache.txt")
export OBJDUMP
bash tests/hardened.sh "$program"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
zip=$PWD/$build/scheda-$version-win64.zip
[ -f "$zip" ] || fail "cpack made no scheda-$version-win64.zip"
folder=scheda-$version-win64
(cd "$work" && cmake -E tar xf "$zip")
listing=$(cd "$work" && find . -type f | sort)
expected=$(for file in LICENSE.txt NOTICE.txt README.txt scheda.exe; do
  echo "./$folder/$file"
done)
[ "$listing" = "$expected" ] || fail "the ZIP holds:
$listing"
grep -q 'GCC Runtime Library' "$work/$folder/NOTICE.txt" || fail "NOTICE.txt names no run-time licence"
# The documents are plain text for Notepad: ASCII, every line ended by
# CR LF. The README is the one for Windows, of this version.
for file in LICENSE.txt NOTICE.txt README.txt; do
  ! LC_ALL=C grep -q '[^[:print:][:space:]]' "$work/$folder/$file" ||
    fail "$file is not ASCII text"
  [ "$(tr -cd '\n' <"$work/$folder/$file" | wc -c)" = "$(grep -c $'\r$' "$work/$folder/$file")" ] ||
    fail "$file has lines that do not end in CR LF"
done
head -n 1 "$work/$folder/README.txt" | grep -qx "scheda $version for Windows"$'\r' ||
  fail "README.txt is not the Windows README of version $version"
title=$(head -n 1 "$work/$folder/README.txt" | tr -d '\r')
underline=$(sed -n 2p "$work/$folder/README.txt" | tr -d '\r')
[ "$underline" = "$(printf '%*s' "${#title}" '' | tr ' ' =)" ] ||
  fail "README.txt's title underline is not as long as its title"
bash tests/hardened.sh "$work/$folder/scheda.exe"

# What the exe says of itself, built and packaged: the version resource,
# each field as the project gives it, the manifest, and the oldest Windows
# it runs on, Vista (6.0), which Debian 12's build needs for GetTickCount64.
windres=$(sed -n 's/^set(CMAKE_RC_COMPILER \(.*\))$/\1/p' "$toolchain")
# shellcheck source=../packaging/version.sh
. packaging/version.sh
project_version=$(project_version .) || fail "CMakeLists.txt's project() sets no version"
description=$(sed -n '/^project(/,/)/s/^ *DESCRIPTION "\(.*\)"$/\1/p' CMakeLists.txt)
copyright=$(grep -m 1 '^Copyright ' LICENSE)
[ "$project_version" = "$version" ] || fail "the build's version $version is not the project's, $project_version"
IFS=. read -r major minor patch <<<"$project_version"
for exe in "$program" "$work/$folder/scheda.exe"; do
  described=$("$windres" -i "$exe" -O rc) || fail "$exe has no resources"
  while IFS= read -r line; do
    grep -Fqx -- "$line" <<<"$described" || fail "$exe's resources lack the line
$line
in:
$described"
  done <<EOF
 FILEVERSION $major, $minor, $patch, 0
 PRODUCTVERSION $major, $minor, $patch, 0
 FILETYPE 0x1
      VALUE "FileDescription", "$description"
      VALUE "FileVersion", "$project_version"
      VALUE "LegalCopyright", "$copyright"
      VALUE "OriginalFilename", "scheda.exe"
      VALUE "ProductName", "scheda"
      VALUE "ProductVersion", "$project_version"
1 24 /* RT_MANIFEST */
EOF
  for field in 'level=""asInvoker""' \
    '{e2011457-1546-43c5-a5fe-008deee3d3f0}' '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}' \
    '{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}' '{1f676c76-80e1-4239-95bb-83d0f6d0da78}' \
    '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}'; do
    grep -Fq -- "$field" <<<"$described" || fail "$exe's manifest lacks $field"
  done
  subsystem=$("$OBJDUMP" -p "$exe" | awk '/^M(aj|in)orSubsystemVersion/ { printf "%s%s", sep, $2; sep = "." }')
  [ "$subsystem" = 6.0 ] || fail "$exe is marked for Windows $subsystem, not 6.0 (Vista)"
done

# The release time: SOURCE_DATE_EPOCH where it is set, else that of the
# version in CHANGELOG.md. The PE header of the program, built and
# packaged, carries it; each entry of the ZIP carries it as a DOS time, in
# UTC and rounded up to an even second, in order of name, with the mode of
# a program or of a document.
epoch=$(package_epoch "$version" CHANGELOG.md) ||
  fail "CHANGELOG.md has no release heading for $version"
stamp=$(LC_ALL=C TZ=UTC date -d "@$epoch" '+%a %b %e %H:%M:%S %Y')
for exe in "$program" "$work/$folder/scheda.exe"; do
  stamped=$(TZ=UTC "$OBJDUMP" -p "$exe" | sed -n 's/^Time\/Date[[:space:]]*//p')
  [ "$stamped" = "$stamp" ] || fail "$exe is stamped $stamped, not $stamp (the release time)"
done
stamp=$(TZ=UTC date -d "@$(((epoch + 1) / 2 * 2))" +%Y%m%d.%H%M%S)
entries=$(TZ=UTC zipinfo -T "$zip" | awk '/^-/ { print $1, $7, $8 }')
expected=$(for file in LICENSE.txt NOTICE.txt README.txt scheda.exe; do
  mode=-rw-r--r--
  [ "$file" != scheda.exe ] || mode=-rwxr-xr-x
  echo "$mode $stamp $folder/$file"
done)
[ "$entries" = "$expected" ] || fail "the ZIP's entries are not, with their modes and times:
$expected
but:
$entries"

[ -z "$not_run" ] || skip "built, packaged and checked, but not run: $not_run"

# The wine prefix of the build, its server kept up while the tests run.
eval "$(grep '^export ' "$build/run-emulated")"
bash tests/wine.sh start
trap 'bash tests/wine.sh stop; rm -rf "$work"' EXIT

# The program as the ZIP has it, stripped, prints the sample run.
printf 'abc 17 1.72' |
  "$build/run-emulated" "$work/$folder/scheda.exe" >"$work/out"
same "$work/out" tests/fixture/sample_run.txt "the ZIP's scheda.exe does not print the sample run"

# $1 as one word of the scripts written below, in single quotes: the
# build's paths may hold blanks, and a Windows one holds backslashes.
sh_word() {
  local quote="'"
  printf "'%s'" "${1//$quote/$quote\\$quote$quote}"
}

# The tests that set the console's input mode first get SCHEDA_AT_MODE: the
# build's helper, given the mode, starts the program at it. The program's
# path is a Windows one, through Z:.
exe=$PWD/$build/app/scheda.exe
# shellcheck disable=SC2016 # $1 is the script's own.
printf '#!/bin/sh\nexec %s %s "$1" %s\n' "$(sh_word "$PWD/$build/run-emulated")" \
  "$(sh_word "$PWD/$build/tests/console_mode.exe")" "$(sh_word "Z:${exe//\//\\}")" >"$work/at-mode"
chmod +x "$work/at-mode"
SCHEDA_EXE=$PWD/$build/app/scheda-emulated SCHEDA_EXE_UNDER_WINE=1 \
  SCHEDA_AT_MODE=$work/at-mode \
  "$runner" --gtest_brief=1 --gtest_filter="-$windows_exceptions"

# The names at a console, and in files and pipes, at the code page of most
# consoles and at UTF-8's: the program is started by cmd after chcp, as a
# user would, through Z:, where wine has the root folder.
# The console tests that need cmd itself get SCHEDA_CMD: cmd at the code
# page in the program's folder, with delayed expansion (!ERRORLEVEL!), and
# the test's /k or /c and a command line to run first.
folder=Z:${exe%/*}
for page in 437 65001; do
  printf '#!/bin/sh\nexec %s cmd /c "chcp %s >nul & Z:%s"\n' \
    "$(sh_word "$PWD/$build/run-emulated")" "$page" "${exe//\//\\}" >"$work/at-$page"
  # shellcheck disable=SC2016 # $1 and $2 are the script's own.
  printf '#!/bin/sh\nexec %s cmd /v:on "$1" "chcp %s >nul & cd /d %s${2:+ & $2}"\n' \
    "$(sh_word "$PWD/$build/run-emulated")" "$page" "${folder//\//\\}" >"$work/cmd-$page"
  chmod +x "$work/at-$page" "$work/cmd-$page"
  SCHEDA_EXE=$work/at-$page SCHEDA_CMD=$work/cmd-$page SCHEDA_EXE_UNDER_WINE=1 \
    "$runner" --gtest_brief=1 \
    --gtest_filter='*WindowsConsole*:*ConsoleName.*:*NameBytes.*' ||
    fail "the console at code page $page: see above"
done
[ -c /dev/ptmx ] || skip "no pseudo-terminal here (/dev/ptmx), so no name was typed at a console"
