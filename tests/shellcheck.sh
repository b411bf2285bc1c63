#!/usr/bin/env bash
# Checks every shell script of the project with ShellCheck.
# Usage: shellcheck.sh SHELLCHECK
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"
cd "$(dirname "$0")/.."
# One script a run, as many side by side as there are processors: one run
# over them all takes seconds more. xargs fails when any of them does.
printf '%s\n' tests/*.sh tests/docs/*.sh packaging/*.sh bench/run .ci/run |
  xargs -P "$(nproc)" -n 1 "$1"
