# shellcheck shell=bash
# The heading of a released version's entry in CHANGELOG.md: the version
# and its release time. An entry headed
# otherwise ("## Unreleased") is not released yet. Sourced by the scripts
# that read the headings; cmake/ReleaseDate.cmake reads the pattern's line,
# so the pattern keeps to what CMake's regular expressions share with
# POSIX extended ones (no braces, no classes). Its groups: the version,
# the year, the month, the day, the hour and the minute. The form, as the
# messages and CONTRIBUTING.md show it, is the line of release_form, which
# cmake/ReleaseDate.cmake reads too; docs.release_heading checks that the
# pattern takes it and that CONTRIBUTING.md shows it.
# shellcheck disable=SC2034 # The scripts that source this read it.
release_form='## VERSION - YYYY-MM-DD HH:MM UTC'
release_heading='^## ([^ ]+) - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9]) ([0-9][0-9]):([0-9][0-9]) UTC$'

# Writes the changelog FILE with each release heading turned into the line
# "@release VERSION YYYY-MM-DD HH:MM", and every other line as it is.
release_entries() {
  sed -E "s/$release_heading/@release \\1 \\2-\\3-\\4 \\5:\\6/" "$1"
}

# Writes the release time of VERSION in the changelog FILE, as
# "YYYY-MM-DD HH:MM" in UTC; fails where VERSION has no release heading.
# awk reads to the end: stopping at the heading would leave sed writing
# into a closed pipe, a failure under pipefail.
release_time() {
  release_entries "$2" | awk -v version="$1" '
    !found && $1 == "@release" && $2 == version { print $3, $4; found = 1 }
    END { exit !found }'
}

# Writes the time that the packages of VERSION carry, in seconds since
# 1970: SOURCE_DATE_EPOCH where it is set, as the packaging honours it,
# else the release time of VERSION in the changelog FILE. Fails where it
# needs that and VERSION has no release heading.
package_epoch() {
  if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    echo "$SOURCE_DATE_EPOCH"
    return
  fi
  local time
  time=$(release_time "$1" "$2") || return
  date -u -d "$time UTC" +%s
}
