#!/usr/bin/env bash
# Checks that every C and C++ source is formatted as .clang-format says.
# Usage: format.sh CLANG_FORMAT
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"
cd "$(dirname "$0")/.."
find app records tests fuzz bench \( -name '*.cpp' -o -name '*.hpp' -o -name '*.c' \) \
  -exec "$1" --dry-run -Werror {} +
