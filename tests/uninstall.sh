#!/usr/bin/env bash
# Installs a build into prefixes that hold other files, uninstalls it, and
# checks that each prefix is exactly as it was.
# Usage: uninstall.sh BUILD_DIR CONFIG VERSION
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"
# shellcheck source=tree_checks.sh
. "$(dirname "$0")/tree_checks.sh"

# Installs the build $1, configuration $2, into the prefix $4 that already
# holds other files and the shared folders it uses, uninstalls, and expects
# the prefix exactly as it was: nothing of it removed, not even an empty
# shared folder, and nothing left, not even scheda's own empty folder. With
# $3 "destdir", both run with DESTDIR set, and the files must go there and
# no further. The program installed is version $5.
check_uninstall() {
  local root=$work/$3 prefix
  prefix=$root$4
  mkdir -p "$prefix/bin" "$prefix/share/doc/other" "$prefix/share/man/man1"
  echo other >"$prefix/bin/other"
  echo other >"$prefix/share/doc/other/README"
  (cd "$root" && find . | sort) >"$work/before"

  if [ "$3" = destdir ]; then
    export DESTDIR="$root"
    cmake --install "$1" --config "$2" >/dev/null
  else
    cmake --install "$1" --config "$2" --prefix "$prefix" >/dev/null
  fi
  check_tree "$prefix" "$5"
  cmake --build "$1" --config "$2" --target uninstall >/dev/null
  unset DESTDIR

  (cd "$root" && find . | sort) >"$work/after"
  lost=$(comm -23 "$work/before" "$work/after")
  [ -z "$lost" ] || fail "the uninstall removed what it had not installed: $lost"
  added=$(comm -13 "$work/before" "$work/after")
  [ -z "$added" ] || fail "the uninstall left $added"
}

check_uninstall "$1" "$2" prefix /opt/scheda "$3"
# Under DESTDIR the prefix is the one configured.
check_uninstall "$1" "$2" destdir \
  "$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$1/CMakeCache.txt")" "$3"
