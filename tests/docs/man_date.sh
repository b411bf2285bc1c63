#!/usr/bin/env bash
# Checks the manual page's date and version: placeholders in its source, the
# release heading's and the project's in the page of the build.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
# The source holds the placeholders, which configuring fills in.
th=$(grep '^\.TH ' "$man_source") || fail "doc/scheda.1.in has no .TH line"
[ "$(wc -l <<<"$th")" -eq 1 ] || fail "doc/scheda.1.in has more than one .TH line"
placeholders='^\.TH [A-Z]+ [0-9] "@SCHEDA_RELEASE_DATE@" "scheda @PROJECT_VERSION@" '
[[ $th =~ $placeholders ]] ||
  fail "doc/scheda.1.in's .TH line must read the date and version from @SCHEDA_RELEASE_DATE@ and @PROJECT_VERSION@: $th"
fixed=$(grep -nE '[0-9]{4}-[0-9]{2}-[0-9]{2}|(^|[^0-9.])[0-9]+\.[0-9]+\.[0-9]+([^0-9.]|$)' "$man_source" || true)
[ -z "$fixed" ] || fail "doc/scheda.1.in holds a fixed date or version: $fixed"
# The page of the build shows the release heading's date and the
# project's version.
time=$(release_time "$version" "$sources/CHANGELOG.md") ||
  fail "CHANGELOG.md has no release heading '${release_form/VERSION/$version}'"
date=${time% *}
project=$(project_version "$sources") || fail "CMakeLists.txt's project() sets no version"
[ "$project" = "$version" ] || fail "project() names version '$project', the build '$version'"
built=$(grep '^\.TH ' "$page") || fail "the page $page has no .TH line"
[[ $built == ".TH SCHEDA 1 \"$date\" \"scheda $version\" "* ]] ||
  fail "the built page's .TH line does not show the release date $date and version $version: $built"
