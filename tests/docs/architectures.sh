#!/usr/bin/env bash
# Checks the table of architectures under "Other architectures" in the
# README against the Debian ones of cmake/cross/, and that the toolchain
# files the documents name exist.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
require dpkg-architecture dpkg-dev
dpkg-architecture -L | sort -u >"$work/debian"
# The first column of the section's table of architectures.
section "$readme" "### Other architectures" |
  awk -F ' *[|] *' '/^[|] architecture [|]/ { table = 1; next } table && /^[|]---/ { next }
    table && /^[|]/ { print $2; next } { table = 0 }' | sort >"$work/table"
[ -s "$work/table" ] || fail "README.md's '### Other architectures' has no table headed '| architecture |'"
[ -z "$(uniq -d "$work/table")" ] || fail "README.md's table of architectures names $(uniq -d "$work/table" | joined)twice"
sort -u "$work/table" >"$work/named"
unknown=$(comm -23 "$work/named" "$work/debian" | joined)
[ -z "$unknown" ] || fail "README.md's table of architectures names ${unknown% }, which Debian does not know"
debian_toolchains >"$work/toolchains"
missing=$(comm -13 "$work/named" "$work/toolchains" | joined)
extra=$(comm -23 "$work/named" "$work/toolchains" | joined)
[ -z "$missing" ] ||
  fail "cmake/cross/ has toolchain files for ${missing% }, which README.md's table of architectures does not name"
[ -z "$extra" ] ||
  fail "README.md's table of architectures names ${extra% }, for which cmake/cross/ has no toolchain file"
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
