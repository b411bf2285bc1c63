#!/usr/bin/env bash
# Checks the architectures under "Other architectures" in the README against
# the Debian ones of cmake/cross/, and that the toolchain files the
# documents name exist.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
require dpkg-architecture dpkg-dev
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
