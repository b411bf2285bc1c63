#!/usr/bin/env bash
# Checks what a staged `cmake --install` of a build holds, and that its
# program runs. The build's folders (GNUInstallDirs' BINDIR, MANDIR, DOCDIR
# and DATADIR, and SCHEDA_INSTALL_LICENSEDIR where it is set) may be
# relative to the prefix or absolute; staged under a DESTDIR, the install
# stays in a folder of the test's either way.
# Usage: install.sh BUILD_DIR CONFIG VERSION BINDIR MANDIR DOCDIR DATADIR [LICENSEDIR]
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"
# shellcheck source=tree_checks.sh
. "$(dirname "$0")/tree_checks.sh"

DESTDIR=$work/stage cmake --install "$1" --config "$2" --prefix /opt/scheda >/dev/null
folders "$work/stage" /opt/scheda "${@:4}"
check_tree "$3"
