#!/usr/bin/env bash
# Types the README's session under "A session" at a terminal, each answer
# after its prompt shows.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
section "$readme" "## A session" | blocks text >/dev/null
[ -f "$work/text.1" ] || fail "README.md has no text block under '## A session'"
command=$(lines_typed "$work/text.1" "$work/lines")
grep -q '^typed ' "$work/lines" || fail "the README's session types no answer after a prompt"
line=$(line_of "$readme" "$work/text.1")
typed_session "$command" "$work/lines" "the README's session" "$readme" $((line + 1))
