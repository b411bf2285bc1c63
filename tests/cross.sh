#!/usr/bin/env bash
# Builds the release program and its .deb for other Debian architectures
# with Debian's cross compilers, and checks each under qemu-user: the
# program is a hardened PIE of that machine, passes the program tests, and
# its package is labelled with that architecture and passes lintian.
# Usage: cross.sh ARCH RUNNER [BUILD]
# ARCH names a toolchain file in cmake/cross/, and RUNNER is this machine's
# build of the program tests (scheda_test); the cross workflow runs one for
# each architecture. BUILD is the build folder, build/release-ARCH unless
# given. Needs the cross compiler (g++-<GNU type>) and lintian. Without
# qemu-user the program is built, packaged and checked all the same,
# and what would run it is skipped, saying so.
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"
cd "$(dirname "$0")/.."

# The tests that cannot hold under user-mode emulation, left out there and
# run natively, each for its reason (tests/program/left_out.txt).
emulation_exceptions=$(left_out qemu)

arch=$1
runner=$2

compiler=$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_TYPE 2>/dev/null)-g++
require "$compiler"
require lintian

# How readelf names the machine of the architecture, and its byte order,
# as its toolchain file says.
machine_of() {
  sed -n 's/^set(SCHEDA_MACHINE "\(.*\)")$/\1/p' "cmake/cross/$1.cmake" | grep . ||
    fail "cmake/cross/$1.cmake names no machine"
}

build=${3:-build/release-$arch}
cmake --preset release -B "$build" --toolchain "cmake/cross/$arch.cmake" \
  --no-warn-unused-cli --log-level=NOTICE >/dev/null
# Configured again as a user would, with the preset alone, the build
# keeps its cross compiler: the machine check below would fail otherwise.
cmake --preset release -B "$build" --log-level=NOTICE >/dev/null
cmake --build "$build" >/dev/null
(cd "$build" && cpack >/dev/null)

program=$build/app/scheda
header=$(readelf -hW "$program")
expected=$(machine_of "$arch")
echo "$header" | grep -q "Machine: *${expected%|*}" ||
  fail "$arch: not a program of ${expected%|*}: $(echo "$header" | grep Machine:)"
echo "$header" | grep -q "${expected#*|} endian" || fail "$arch: not ${expected#*|} endian"
bash tests/hardened.sh "$program"
if readelf -lW "$program" | grep -q ' INTERP '; then
  echo "a PIE that links the C library dynamically"
else
  echo "a static PIE"
fi

# The package of this version: a build folder kept from an earlier one
# still holds that version's too.
# shellcheck source=../packaging/version.sh
. packaging/version.sh
version=$(project_version .) || fail "CMakeLists.txt's project() sets no version"
deb=$build/scheda_${version}_$arch.deb
[ -f "$deb" ] || fail "$arch: cpack made no scheda_${version}_$arch.deb"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] ||
  fail "$arch: $deb is labelled $(dpkg-deb -f "$deb" Architecture)"
# The build's commands look the emulator up when they run, and end with
# status 127, saying so, where it is not installed.
run_emulated=$build/run-emulated
status=0
"$program-emulated" </dev/null >/dev/null 2>"$work/emulated" || status=$?
if [ "$status" -eq 127 ] && grep -q ' is not installed$' "$work/emulated"; then
  run_emulated=none
fi
SCHEDA_RUN_EMULATED=$run_emulated bash tests/deb.sh "$deb"
mapfile -t lintian_flags <packaging/lintian-flags
lintian "${lintian_flags[@]}" "$deb"
[ "$run_emulated" != none ] ||
  skip "$arch: built, packaged and checked, but not run: its emulator is not installed (qemu-user)"

SCHEDA_EXE=$PWD/$program-emulated "$runner" --gtest_brief=1 \
  --gtest_filter="-$emulation_exceptions"
