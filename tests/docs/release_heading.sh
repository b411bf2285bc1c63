#!/usr/bin/env bash
# Checks the form of a release heading, which packaging/release-heading.sh
# gives: its pattern takes the form, CONTRIBUTING.md's release steps show
# it, and each level-two heading of CHANGELOG.md is either "## Unreleased"
# or a release heading, so that a heading mistyped is not taken for an
# unreleased entry.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
[ -n "${release_form:-}" ] || fail "packaging/release-heading.sh sets no release_form"
example=${release_form/VERSION/1.2.3}
example=${example/YYYY-MM-DD/2026-01-31}
example=${example/HH:MM/23:59}
grep -qE "$release_heading" <<<"$example" ||
  fail "packaging/release-heading.sh's pattern does not take its own form, as in '$example'"
shown=${release_form/VERSION/X.Y.Z}
steps=$(grep -nxF "## Making a release" "$contributing" | head -n 1 | cut -d : -f 1) || steps=1
joined <"$contributing" | grep -qF "headed \`$shown\`" ||
  mismatch "CONTRIBUTING.md:$steps" "the release steps do not say that a release is headed \`$shown\`"
while IFS=: read -r line heading; do
  [ "$heading" = "## Unreleased" ] || grep -qE "$release_heading" <<<"$heading" ||
    mismatch "CHANGELOG.md:$line" "the heading '$heading' is neither '## Unreleased' nor '$release_form'"
done < <(grep -n '^## ' "$sources/CHANGELOG.md")
