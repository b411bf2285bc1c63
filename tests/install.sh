#!/usr/bin/env bash
# Checks what a staged `cmake --install` of a build holds, and that its
# program runs.
# Usage: install.sh BUILD_DIR CONFIG VERSION
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"
# shellcheck source=tree_checks.sh
. "$(dirname "$0")/tree_checks.sh"

cmake --install "$1" --config "$2" --prefix "$work/prefix" >/dev/null
check_tree "$work/prefix" "$3"
