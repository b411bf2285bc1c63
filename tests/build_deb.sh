#!/usr/bin/env bash
# Checks the .deb that cpack makes of a build: what it holds, its
# dependency and its time stamps.
# Usage: build_deb.sh BUILD_DIR CONFIG VERSION [BINDIR MANDIR DOCDIR DATADIR [LICENSEDIR]]
# (the install folders, which the .deb does not use, come as they come to
# install.sh)
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"
# shellcheck source=tree_checks.sh
. "$(dirname "$0")/tree_checks.sh"

make_deb "$1" "$2"
deb=$(echo "$work"/scheda_"$3"_*.deb)
[ -f "$deb" ] || fail "cpack made no scheda_$3_<architecture>.deb"
check_deb "$deb"
