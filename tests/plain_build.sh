#!/usr/bin/env bash
# Builds these sources without the presets, as a distribution does, in a
# folder of its own, and runs every test there. The developer checks,
# which read the source tree and run in the dev workflow, are not asked for:
#   distribution   plain CMake with dpkg-buildflags' flags and the default
#                  generator, which has none of them;
#   without_tools  the same with valgrind, groff, mandoc and file hidden,
#                  whose tests must then show as skipped, not passed, and
#                  the rest pass (needs root, for a private mount
#                  namespace);
#   multi_config   Ninja Multi-Config;
#   shared         shared libraries asked for, then installed and run;
#   presets_distribution_flags
#                  the dev and package presets configured and built, with
#                  their warnings as errors, under dpkg-buildflags' flags
#                  (not tested here: their own workflows test them);
#   preloaded      a plain build made and tested with libfaketime preloaded
#                  into every program, a year ahead, as reprotest does;
#   absolute_folders
#                  the install folders given as absolute paths, as
#                  distributions' build macros may give them, the
#                  licence's too, then installed, staged and uninstalled;
#   without_googletest
#                  GoogleTest hidden, as in a distribution's clean chroot
#                  (needs root): not asked for, the tests are left out,
#                  saying so, and the program builds; asked for, they stop
#                  configuring with a message that names GoogleTest.
#   cross_without_googletest
#                  an arm64 cross build configured as debhelper does, with
#                  no toolchain file and GoogleTest's sources absent: not
#                  asked for, the tests are left out, saying so, and the
#                  program builds for arm64; asked for, they stop
#                  configuring with a message that names the sources;
#   debug_paths    a RelWithDebInfo build in obj-<GNU type>/ inside the
#                  sources, as debhelper makes one: its debug information
#                  names its build folder by its absolute path, which
#                  debugedit rewrites (the presets' relative paths are the
#                  reproducible packages' alone);
#   blank_folder   the committed sources in a folder whose path holds
#                  blanks, as a home folder or a packager's root may, and
#                  there the README's test command, read from its "| test |"
#                  row (needs git).
# Builds and tests take as many jobs as CMAKE_BUILD_PARALLEL_LEVEL and
# CTEST_PARALLEL_LEVEL ask for, else one a processor.
# Usage: plain_build.sh KIND
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"
set -o pipefail
sources=$(cd "$(dirname "$0")/.." && pwd)

build_jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
test_jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
# The namespace of without_tools runs build in a shell of its own.
export build_jobs test_jobs

# Runs the command with its output set aside in $work/log, and shows the
# end of that output when the command fails.
quietly() {
  "$@" >"$work/log" 2>&1 || {
    tail -n 40 "$work/log"
    return 1
  }
}

# Configures the folder $work/build with the options given and builds it.
configure_and_make() {
  cmake -S "$sources" -B "$work/build" "$@" >/dev/null
  cmake --build "$work/build" --config Release -j "$build_jobs" >/dev/null
}

# Runs the tests of $work/build, those the options given select.
run_tests() {
  ctest --test-dir "$work/build" -C Release -j "$test_jobs" \
    --output-on-failure --timeout 300 --no-tests=error "$@"
}

# Configures the folder $work/build with the options given, builds and
# tests it.
build() {
  configure_and_make "$@"
  run_tests
}

# Exports the flags a Debian package is built with, every hardening feature
# on. CMake reads no CPPFLAGS, so they join the compilers' flags, as
# debhelper's CMake support does: _FORTIFY_SOURCE comes from them.
distribution_flags() {
  require dpkg-buildflags
  eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
  CFLAGS="$CFLAGS $CPPFLAGS"
  CXXFLAGS="$CXXFLAGS $CPPFLAGS"
}

# Copies the sources, without their builds and git, to $work/src, for the
# kinds that build inside the source folder.
copy_sources() {
  mkdir "$work/src"
  tar -C "$sources" --exclude=./build --exclude=./.git -cf - . |
    tar -x -C "$work/src"
}

case $1 in
  distribution)
    distribution_flags
    cmake -S "$sources" -B "$work/bare" -DCMAKE_BUILD_TYPE=None >/dev/null
    ctest --test-dir "$work/bare" -N >"$work/list"
    grep -Eq 'Test +#[0-9]+: packaging\.install$' "$work/list" ||
      fail "a plain build does not list its tests: $(cat "$work/list")"
    ! grep -E 'Test +#[0-9]+: (lint\.|docs\.|fortify$|packaging\.build_deb$)' "$work/list" ||
      fail "a plain build has the developer checks above, which it did not ask for"
    build -DCMAKE_BUILD_TYPE=None
    ;;
  without_tools)
    distribution_flags
    [ "$(id -u)" -eq 0 ] || skip "hiding the tools needs root"
    mount_namespace "to hide the tools in"
    export -f build configure_and_make run_tests
    export sources work
    # The tools are hidden in a mount namespace of this command alone;
    # file too, which CPack runs for a package's Depends, and which the
    # uninstall check's package goes without.
    # shellcheck disable=SC2016 # The namespace's own shell expands it.
    unshare --mount bash -euo pipefail -c '
      for tool in valgrind groff mandoc file; do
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
  presets_distribution_flags)
    # The presets build under the source folder, so a copy of it is built.
    copy_sources
    cd "$work/src"
    distribution_flags
    for preset in dev package; do
      quietly cmake --preset "$preset" ||
        fail "the $preset preset does not configure with a distribution's flags"
      quietly cmake --build --preset "$preset" -j "$build_jobs" ||
        fail "the $preset preset does not build with a distribution's flags"
    done
    ;;
  preloaded)
    library=$(dpkg -L libfaketime 2>/dev/null |
      grep -m 1 '/faketime/libfaketime\.so\.1$') ||
      skip "libfaketime is not installed"
    # Every program of the build and its tests loads it, the tests' own
    # runs of the program too. Without precompiled headers: CMake stamps
    # the header's source with the faked time, a year after the compiler's
    # real one on the header, so every build, cpack's in the packaging
    # tests too, would compile the program tests again, beside the tests
    # that run them.
    LD_PRELOAD=$library FAKETIME=+1y build -DBUILD_TESTING=ON \
      -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON
    ;;
  absolute_folders)
    configure_and_make -DCMAKE_INSTALL_PREFIX=/usr \
      -DCMAKE_INSTALL_BINDIR=/usr/bin -DCMAKE_INSTALL_MANDIR=/usr/share/man \
      -DCMAKE_INSTALL_DOCDIR=/usr/share/doc/scheda \
      -DSCHEDA_INSTALL_LICENSEDIR=/usr/share/licenses/scheda
    run_tests -R '^packaging\.(install|uninstall)$'
    DESTDIR=$work/stage cmake --install "$work/build" >/dev/null
    for file in usr/bin/scheda usr/share/man/man1/scheda.1.gz \
      usr/share/doc/scheda/README.md usr/share/licenses/scheda/LICENSE; do
      [ -f "$work/stage/$file" ] || fail "the staged install has no /$file"
    done
    # An absolute folder taken for one under the prefix would put files
    # at usr/usr and such.
    stray=$(cd "$work/stage" && find . -type f \
      ! -path './usr/bin/*' ! -path './usr/share/man/*' \
      ! -path './usr/share/doc/scheda/*' ! -path './usr/share/licenses/scheda/*')
    [ -z "$stray" ] || fail "the staged install put files elsewhere: $stray"
    ;;
  without_googletest)
    [ "$(id -u)" -eq 0 ] || skip "hiding GoogleTest needs root"
    mount_namespace "to hide GoogleTest in"
    folders=$(dpkg -L libgtest-dev 2>/dev/null | grep -E '/include/gtest$|/cmake/GTest$') ||
      skip "GoogleTest is not installed as Debian's libgtest-dev"
    export sources work build_jobs folders
    # GoogleTest's headers and CMake files are hidden in a mount namespace
    # of this command alone.
    # shellcheck disable=SC2016 # The namespace's own shell expands them.
    unshare --mount bash -euo pipefail -c '
      for folder in $folders; do mount -t tmpfs scheda-test "$folder"; done
      cmake -S "$sources" -B "$work/build" >"$work/plain.log" 2>&1 &&
        cmake --build "$work/build" -j "$build_jobs" >>"$work/plain.log" 2>&1 ||
        { tail -n 40 "$work/plain.log"; exit 1; }
      ! cmake -S "$sources" -B "$work/asked" -DBUILD_TESTING=ON >"$work/asked.log" 2>&1' ||
      fail "without GoogleTest, a plain build failed or one with tests asked for went through"
    grep -q 'GoogleTest is not installed: the tests are off' "$work/plain.log" ||
      fail "configuring did not say that the tests are off: $(cat "$work/plain.log")"
    echo abc 17 1.72 | "$work/build/app/scheda" >"$work/out"
    same "$work/out" "$sources/tests/fixture/sample_run.txt" \
      "the program built without GoogleTest did not write the ten lines"
    grep -q 'The tests need GoogleTest' "$work/asked.log" ||
      fail "with tests asked for, configuring did not name GoogleTest: $(tail -n 20 "$work/asked.log")"
    ;;
  cross_without_googletest)
    require dpkg-architecture
    target=$(dpkg-architecture -aarm64 -qDEB_HOST_GNU_TYPE 2>/dev/null)
    command -v "$target-g++" >/dev/null ||
      skip "$target-g++ is not installed (Debian's g++-$target)"
    # debhelper names the target and its compilers, and nothing else.
    cross=(-DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=aarch64
      -DCMAKE_CXX_COMPILER="$target-g++" -DCMAKE_C_COMPILER="$target-gcc"
      -DSCHEDA_GTEST_SOURCES="$work/nowhere")
    { cmake -S "$sources" -B "$work/build" "${cross[@]}" &&
      cmake --build "$work/build" -j "$build_jobs"; } >"$work/plain.log" 2>&1 ||
      fail "a cross build without GoogleTest's sources failed: $(tail -n 40 "$work/plain.log")"
    grep -qF "GoogleTest's sources are not in '$work/nowhere': the tests are off" "$work/plain.log" ||
      fail "configuring did not say that the tests are off: $(cat "$work/plain.log")"
    readelf -h "$work/build/app/scheda" | grep -Eq 'Machine: +AArch64$' ||
      fail "the program is not built for arm64: $(readelf -h "$work/build/app/scheda" 2>&1)"
    ! cmake -S "$sources" -B "$work/asked" "${cross[@]}" -DBUILD_TESTING=ON \
      >"$work/asked.log" 2>&1 ||
      fail "a cross build with tests asked for configured without GoogleTest's sources"
    grep -q "A cross build with tests needs GoogleTest's sources" "$work/asked.log" ||
      fail "with tests asked for, configuring did not name GoogleTest's sources: $(tail -n 20 "$work/asked.log")"
    ;;
  debug_paths)
    require dpkg-architecture
    copy_sources
    folder=$work/src/obj-$(dpkg-architecture -qDEB_HOST_GNU_TYPE)
    # The compilers' own flags alone: a distribution's may map paths itself.
    unset CFLAGS CXXFLAGS LDFLAGS
    quietly cmake -S "$work/src" -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
    quietly cmake --build "$folder" -j "$build_jobs"
    readelf --debug-dump=info "$folder/app/scheda" >"$work/info" 2>&1 ||
      fail "readelf cannot read the program's debug information: $(head -n 5 "$work/info")"
    folders=$(sed -n 's/.*DW_AT_comp_dir *:.*: \(.*\)$/\1/p' "$work/info" | sort -u)
    [ -n "$folders" ] || fail "the program's debug information names no build folder"
    while read -r named; do
      [[ $named == "$folder" || $named == "$folder"/* ]] ||
        fail "the debug information names $named, not the build folder $folder or one in it"
    done <<<"$folders"
    ;;
  blank_folder)
    # Not require: docs.skips would ask the README's apt-get line for git,
    # but only the plain workflow, whose tools .ci/packages has, runs this.
    command -v git >/dev/null || skip "git is not installed (it takes the committed sources)"
    git -C "$sources" rev-parse --verify -q HEAD >/dev/null ||
      skip "the sources are not a git checkout"
    # shellcheck disable=SC2016 # The backquotes are the README's.
    test_command=$(sed -n 's/^| test | `\(.*\)` |$/\1/p' "$sources/README.md")
    [ -n "$test_command" ] || fail "README.md has no row \"| test | \`COMMAND\` |\""
    folder="$work/a folder with blanks/scheda"
    mkdir -p "$folder"
    git -C "$sources" archive HEAD | tar -x -C "$folder"
    (cd "$folder" && bash -c "$test_command") >"$work/log" 2>&1 || {
      tail -n 40 "$work/log"
      failed=$(sed -n '/^The following tests FAILED:$/,/^[^[:space:]]/s/^[[:space:]]\+[0-9]\+ - //p' "$work/log")
      fail "in $folder, the README's test command failed: $test_command${failed:+
these tests failed:
$failed}"
    }
    ;;
  *) fail "unknown kind $1" ;;
esac
