#!/usr/bin/env bash
# Checks the table of architectures under "Other architectures" in the
# README against the Debian ones of cmake/cross/, and that the toolchain
# files the documents name exist.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
require dpkg-architecture dpkg-dev
dpkg-architecture -L | sort -u >"$work/debian"
# The first column of the section's table of architectures, each with its
# line in the README, as "LINE ARCHITECTURE".
heading=$(grep -nxF "### Other architectures" "$readme" | head -n 1 | cut -d : -f 1) ||
  fail "README.md has no section '### Other architectures'"
section "$readme" "### Other architectures" |
  awk -F ' *[|] *' -v heading="$heading" '/^[|] architecture [|]/ { table = 1; next } table && /^[|]---/ { next }
    table && /^[|]/ { print heading + NR, $2; next } { table = 0 }' >"$work/rows"
[ -s "$work/rows" ] || fail "README.md's '### Other architectures' has no table headed '| architecture |'"
cut -d ' ' -f 2 "$work/rows" | sort -u >"$work/named"
debian_toolchains >"$work/toolchains"
declare -A seen=()
while read -r line architecture; do
  [ -z "${seen[$architecture]:-}" ] ||
    mismatch "README.md:$line" "the table of architectures names $architecture again, as on line ${seen[$architecture]}"
  seen[$architecture]=$line
  grep -qxF "$architecture" "$work/debian" ||
    mismatch "README.md:$line" "the table of architectures names $architecture, which Debian does not know"
  grep -qxF "$architecture" "$work/toolchains" ||
    mismatch "README.md:$line" "the table of architectures names $architecture, for which cmake/cross/ has no toolchain file"
done <"$work/rows"
while read -r architecture; do
  mismatch "README.md:$heading" \
    "cmake/cross/ has a toolchain file for $architecture, which the table of architectures below does not name"
done < <(comm -13 "$work/named" "$work/toolchains")
# The Windows toolchain files, told apart as tests/CMakeLists.txt does.
for toolchain in "$sources"/cmake/cross/*.cmake; do
  grep -q '^set(CMAKE_SYSTEM_NAME Windows)$' "$toolchain" || continue
  path=cmake/cross/${toolchain##*/}
  section "$readme" "### Windows" | grep -qF "$path" ||
    mismatch "README.md:$(grep -nxF "### Windows" "$readme" | head -n 1 | cut -d : -f 1)" \
      "this section does not name the toolchain file $path"
done
for document in "$readme" "$contributing"; do
  while IFS=: read -r line path; do
    [ -f "$sources/$path" ] || mismatch "$(relative "$document"):$line" "it names $path, which does not exist"
  done < <(grep -noE 'cmake/cross/[A-Za-z0-9_.-]+\.cmake' "$document")
done
