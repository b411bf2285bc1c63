#!/usr/bin/env bash
# Checks every shell script of the project with ShellCheck.
# Usage: shellcheck.sh SHELLCHECK
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"
cd "$(dirname "$0")/.."
"$1" tests/*.sh tests/docs/*.sh packaging/*.sh bench/run .ci/run
