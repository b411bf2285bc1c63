#!/usr/bin/env bash
# Installs a build into prefixes that hold other files, uninstalls it, and
# checks that each prefix is exactly as it was, also when a package was
# built in between.
# Usage: uninstall.sh BUILD_DIR CONFIG VERSION BINDIR MANDIR DOCDIR DATADIR
# [LICENSEDIR] (the build's folders, relative to the prefix or absolute)
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"
# shellcheck source=tree_checks.sh
. "$(dirname "$0")/tree_checks.sh"

build=$1 config=$2 version=$3
shift 3
folder_names=("$@")
# Set when a folder is given as an absolute path.
absolute=$(printf '%s\n' "$@" | grep '^/' || true)

# The install's folders below the root $1 with the prefix $2, and the
# shared ones they are in, made as a system has them.
shared_folders() {
  local root=$1 prefix=$2
  shift 2
  folders "$root" "$prefix" "$@"
  mkdir -p "$bin" "$man/man1" "$(dirname "$doc")"
  if [ -n "$licences" ]; then
    mkdir -p "$(dirname "$licences")"
  fi
}

# Installs the build $1, configuration $2, into the prefix $4 that already
# holds other files and the shared folders it uses, uninstalls, and expects
# the prefix exactly as it was: nothing of it removed, not even an empty
# shared folder, and nothing left, not even scheda's own empty folder. With
# $3 "destdir", both run with DESTDIR set, and the files must go there and
# no further. The program installed is version $5.
check_uninstall() {
  local root=$work/$3 prefix
  prefix=$root$4
  shared_folders "$root" "$4" "${folder_names[@]}"
  mkdir -p "$(dirname "$doc")/other"
  echo other >"$bin/other"
  echo other >"$(dirname "$doc")/other/README"
  (cd "$root" && find . | sort) >"$work/before"

  if [ "$3" = destdir ]; then
    export DESTDIR="$root"
    cmake --install "$1" --config "$2" >/dev/null
  else
    cmake --install "$1" --config "$2" --prefix "$prefix" >/dev/null
  fi
  check_tree "$5"
  cmake --build "$1" --config "$2" --target uninstall >/dev/null
  unset DESTDIR

  (cd "$root" && find . | sort) >"$work/after"
  lost=$(comm -23 "$work/before" "$work/after")
  [ -z "$lost" ] || fail "the uninstall removed what it had not installed: $lost"
  added=$(comm -13 "$work/before" "$work/after")
  [ -z "$added" ] || fail "the uninstall left $added"
}

# cpack installs the build too, into a staging folder, with the package's
# paths: an uninstall after it of the build $1, configuration $2, with the
# folders $3... still removes what the user installed, and nothing at
# those paths.
check_after_package() {
  local root=$work/after-package destdir="" prefix
  prefix=$root
  # Folders given as absolute paths are the system's own: under DESTDIR.
  if [ -n "$absolute" ]; then
    destdir=$root prefix=/opt/scheda
  fi
  # The shared folders that the uninstall leaves in place.
  shared_folders "$destdir" "$prefix" "${@:3}"
  (cd "$root" && find . | sort) >"$work/before"
  DESTDIR=$destdir cmake --install "$1" --config "$2" --prefix "$prefix" >/dev/null
  make_deb "$1" "$2" without_depends
  DESTDIR=$destdir cmake --build "$1" --config "$2" --target uninstall >/dev/null
  (cd "$root" && find . | sort) >"$work/after"
  same "$work/before" "$work/after" \
    "with a package built after the install, the uninstall left: $(comm -13 "$work/before" "$work/after")"
}

# check_after_package, run in a mount namespace of its own (as root) with a
# file planted where the package puts its README under the real
# /usr/share/doc: it finds that file untouched.
check_planted() {
  mount -t tmpfs scheda-test /usr/share/doc
  mkdir /usr/share/doc/scheda
  echo planted >/usr/share/doc/scheda/README.md
  check_after_package "$@"
  [ "$(cat /usr/share/doc/scheda/README.md)" = planted ] ||
    fail "the uninstall removed /usr/share/doc/scheda/README.md, which it had not installed"
}

# A folder given as an absolute path is the system's own, so the install
# into another prefix is made only where every folder is relative.
if [ -n "$absolute" ]; then
  echo "the build has absolute folders: it is installed under DESTDIR only"
else
  check_uninstall "$build" "$config" prefix /opt/scheda "$version"
fi
# Under DESTDIR the prefix is the one configured.
check_uninstall "$build" "$config" destdir \
  "$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")" "$version"

require dpkg-deb "so no package is built"
if unshare --mount true 2>/dev/null; then
  export -f check_planted check_after_package shared_folders folders same fail \
    skip require make_deb
  export work absolute
  # shellcheck disable=SC2016 # The namespace's own shell expands it.
  unshare --mount bash -euo pipefail -c 'check_planted "$@"' "$0" "$build" "$config" "$@"
else
  check_after_package "$build" "$config" "$@"
  echo "no mount namespace can be made here: /usr/share/doc is not checked"
fi
