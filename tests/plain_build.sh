#!/usr/bin/env bash
# Builds these sources without the presets, as a distribution does, in a
# folder of its own, and runs every test there:
#   distribution   plain CMake with dpkg-buildflags' flags and the default
#                  generator;
#   without_tools  the same with valgrind, groff and mandoc hidden, whose
#                  tests must then show as skipped, not passed (needs root,
#                  for a private mount namespace);
#   multi_config   Ninja Multi-Config;
#   shared         shared libraries asked for, then installed and run.
# Usage: plain_build.sh KIND
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"
set -o pipefail
sources=$(cd "$(dirname "$0")/.." && pwd)

# Configures the folder $work/build with the options given, builds and
# tests it.
build() {
  cmake -S "$sources" -B "$work/build" "$@" >/dev/null
  cmake --build "$work/build" --config Release -j "$(nproc)" >/dev/null
  ctest --test-dir "$work/build" -C Release -j 8 --output-on-failure --timeout 300
}

distribution_flags() {
  command -v dpkg-buildflags >/dev/null || skip "dpkg-buildflags is not installed"
  CFLAGS=$(dpkg-buildflags --get CFLAGS)
  CXXFLAGS=$(dpkg-buildflags --get CXXFLAGS)
  LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
  export CFLAGS CXXFLAGS LDFLAGS
}

case $1 in
  distribution)
    distribution_flags
    build -DCMAKE_BUILD_TYPE=None
    ;;
  without_tools)
    distribution_flags
    [ "$(id -u)" -eq 0 ] || skip "hiding the tools needs root"
    export -f build
    export sources work
    # The tools are hidden in a mount namespace of this command alone.
    # shellcheck disable=SC2016 # The namespace's own shell expands it.
    unshare --mount bash -euo pipefail -c '
      for tool in valgrind groff mandoc; do
        if path=$(command -v "$tool"); then mount --bind /dev/null "$path"; fi
      done
      build -DCMAKE_BUILD_TYPE=None | tee "$work/log"' ||
      fail "the build without the tools failed"
    for test in memcheck.standard memcheck.long_name man_page.groff man_page.mandoc; do
      grep -Eq "Test +#[0-9]+: $test \.+\*+Skipped" "$work/log" ||
        fail "$test was not skipped with its tool missing"
    done
    ;;
  multi_config)
    build -G "Ninja Multi-Config"
    ;;
  shared)
    build -G Ninja -DBUILD_SHARED_LIBS=ON
    cmake --install "$work/build" --prefix "$work/installed" >/dev/null
    echo abc 17 1.72 | "$work/installed/bin/scheda" >"$work/out"
    same "$work/out" "$sources/tests/fixture/sample_run.txt" \
      "the installed program did not write the ten lines"
    ;;
  *) fail "unknown kind $1" ;;
esac
