#!/usr/bin/env bash
# Checks the manual page's date and version: placeholders in its source, the
# release heading's and the project's in the page of the build.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
# The source holds the placeholders, which configuring fills in.
grep -n '^\.TH ' "$man_source" >"$work/th" || fail "doc/scheda.1.in has no .TH line"
placeholders='^\.TH [A-Z]+ [0-9] "@SCHEDA_RELEASE_DATE@" "scheda @PROJECT_VERSION@" '
first=""
while IFS=: read -r line th; do
  [ -z "$first" ] || mismatch "doc/scheda.1.in:$line" "a .TH line again, after the one on line $first"
  first=${first:-$line}
  [[ $th =~ $placeholders ]] ||
    mismatch "doc/scheda.1.in:$line" "the .TH line must read the date and version from @SCHEDA_RELEASE_DATE@ and @PROJECT_VERSION@: $th"
done <"$work/th"
while IFS=: read -r line text; do
  mismatch "doc/scheda.1.in:$line" "a fixed date or version: $text"
done < <(grep -nE '[0-9]{4}-[0-9]{2}-[0-9]{2}|(^|[^0-9.])[0-9]+\.[0-9]+\.[0-9]+([^0-9.]|$)' "$man_source" || true)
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
