# shellcheck shell=bash
# The version of the sources is set in one place, project() in
# CMakeLists.txt; the scripts that need it without a build of their own
# source this and read it there.

# Writes the version that project() sets in the CMakeLists.txt of the
# source folder $1, or fails where it sets none.
project_version() {
  sed -n '/^project(/,/)/s/^ *VERSION \([0-9][0-9.]*\)$/\1/p' "$1/CMakeLists.txt" | grep .
}
