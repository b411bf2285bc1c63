#!/usr/bin/env bash
# Configures the release build, as it is and under a distribution's flags
# (dpkg-buildflags', with CPPFLAGS added to CXXFLAGS as debhelper does), and
# checks that the compile line of app/dialogo.cpp ends at fortify level 3:
# the last word that sets _FORTIFY_SOURCE sets it to 3.
# Usage: fortify.sh COMPILER
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"
sources=$(cd "$(dirname "$0")/.." && pwd)
compiler=$1

command -v dpkg-buildflags >/dev/null || {
  echo "skipped: dpkg-buildflags is not installed"
  exit 77
}

# The last word of the compile line of dialogo.cpp in the build $1 that
# defines or undefines _FORTIFY_SOURCE.
last_fortify() {
  grep -F -B 3 "\"file\": \"$sources/app/dialogo.cpp\"" "$1/compile_commands.json" |
    grep -oE -- '-[DU] ?_FORTIFY_SOURCE(=[0-9]+)?' | tail -n 1
}

check() {
  (cd "$sources" && cmake --preset release -B "$work/$1" \
    -DCMAKE_CXX_COMPILER="$compiler" >"$work/$1.log" 2>&1) ||
    fail "$1: configuring failed: $(tail -n 5 "$work/$1.log")"
  last=$(last_fortify "$work/$1")
  [ "$last" = -D_FORTIFY_SOURCE=3 ] ||
    fail "$1: dialogo.cpp is compiled with '$last' last: $(grep 'Hardening:' "$work/$1.log")"
}

(unset CXXFLAGS CPPFLAGS && check plain)
(
  CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  export CXXFLAGS
  check distribution
)
