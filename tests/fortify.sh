#!/usr/bin/env bash
# Checks the fortify level of the release build, as it is and under a
# distribution's flags (dpkg-buildflags', with CPPFLAGS added to CXXFLAGS
# as debhelper does). Its compile line is the flags in force followed by
# the options that the build gives the program's objects, those of the
# release configuration and of the hardening, which configuring passes
# here. On that line the last word that sets _FORTIFY_SOURCE must set it
# to 3, and a source that includes <cstring> must be preprocessed without
# a complaint and with _FORTIFY_SOURCE=3 in effect (__USE_FORTIFY_LEVEL 3).
# Only the options that define, undefine or optimise reach the compiler,
# as the level depends on these alone: a build without the hardening
# passes every flag that it asks for, and some are not for every target.
# Usage: fortify.sh COMPILER OPTION...
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"
compiler=$1
shift
options=("$@")
preprocessing=()
for option in "${options[@]}"; do
  case $option in -D* | -U* | -O*) preprocessing+=("$option") ;; esac
done

require dpkg-buildflags

printf '%s\n' '#include <cstring>' 'fortify_level __USE_FORTIFY_LEVEL' >"$work/probe.cpp"

# Checks the line of the flags $2 (named $1) and the options.
check() {
  local flags
  # The flags are words separated by blanks, as CMake reads CXXFLAGS.
  read -r -a flags <<<"$2"
  line="${flags[*]} ${options[*]}"
  last=$(grep -oE -- '-[DU] ?_FORTIFY_SOURCE(=[0-9]+)?' <<<"$line" | tail -n 1)
  [ "$last" = -D_FORTIFY_SOURCE=3 ] ||
    fail "$1: the compile line sets '$last' last: $line"
  "$compiler" "${flags[@]}" "${preprocessing[@]}" -E -P "$work/probe.cpp" \
    >"$work/$1.out" 2>"$work/$1.err" ||
    fail "$1: the compiler fails on the line $line: $(head -n 5 "$work/$1.err")"
  [ ! -s "$work/$1.err" ] ||
    fail "$1: the compiler complains of the line $line: $(head -n 5 "$work/$1.err")"
  level=$(sed -n 's/^fortify_level //p' "$work/$1.out")
  [ "$level" = 3 ] ||
    fail "$1: _FORTIFY_SOURCE=3 is not in effect (__USE_FORTIFY_LEVEL is '$level'): $line"
}

check plain ""
check distribution "$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
