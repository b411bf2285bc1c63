#!/usr/bin/env bash
# Installs a build into prefixes that hold other files, uninstalls it, and
# checks that each prefix is exactly as it was, also when a package was
# built in between.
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

# cpack installs the build too, into a staging folder, with the package's
# paths: an uninstall after it still removes what the user installed, and
# nothing at those paths. Run in a mount namespace of its own (as root),
# with a file planted where the package puts its README under the real
# /usr/share/doc, it finds that file untouched.
check_after_package() {
  local prefix=$work/after-package
  # The shared folders that the uninstall leaves in place.
  mkdir -p "$prefix/bin" "$prefix/share/doc" "$prefix/share/man/man1"
  (cd "$prefix" && find . | sort) >"$work/before"
  cmake --install "$1" --config "$2" --prefix "$prefix" >/dev/null
  (cd "$work" && cpack -G DEB -C "$2" --config "$1/CPackConfig.cmake" >/dev/null)
  cmake --build "$1" --config "$2" --target uninstall >/dev/null
  (cd "$prefix" && find . | sort) >"$work/after"
  same "$work/before" "$work/after" \
    "with a package built after the install, the uninstall left: $(comm -13 "$work/before" "$work/after")"
}
if [ "$1" = --planted ]; then
  shift
  mount -t tmpfs scheda-test /usr/share/doc
  mkdir /usr/share/doc/scheda
  echo planted >/usr/share/doc/scheda/README.md
  check_after_package "$@"
  [ "$(cat /usr/share/doc/scheda/README.md)" = planted ] ||
    fail "the uninstall removed /usr/share/doc/scheda/README.md, which it had not installed"
  exit 0
fi

check_uninstall "$1" "$2" prefix /opt/scheda "$3"
# Under DESTDIR the prefix is the one configured.
check_uninstall "$1" "$2" destdir \
  "$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$1/CMakeCache.txt")" "$3"

command -v dpkg-deb >/dev/null || skip "dpkg-deb is not installed, so no package is built"
if unshare --mount true 2>/dev/null; then
  unshare --mount bash "$0" --planted "$@"
else
  check_after_package "$@"
  echo "no mount namespace can be made here: /usr/share/doc is not checked"
fi
