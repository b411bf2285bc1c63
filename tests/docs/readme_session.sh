#!/usr/bin/env bash
# Types the README's session under "A session" at a terminal, each answer
# after its prompt shows.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
section "$readme" "## A session" | blocks text >/dev/null
[ -f "$work/text.1" ] || fail "README.md has no text block under '## A session'"
command=$(lines_typed "$work/text.1" "$work/lines")
line=$(line_of "$readme" "$work/text.1")
if ! grep -q '^typed ' "$work/lines"; then
  mismatch "README.md:$line" "the README's session types no answer after a prompt, a line 4 to 6 of tests/fixture/sample_run.txt"
  exit 1
fi
typed_session "$command" "$work/lines" "the README's session" "$readme" $((line + 1))
