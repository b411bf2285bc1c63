#!/usr/bin/env bash
# Checks a .deb already made: what it holds, its dependency and its time
# stamps.
# Usage: deb.sh FILE.deb
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"
# shellcheck source=tree_checks.sh
. "$(dirname "$0")/tree_checks.sh"

check_deb "$1"
