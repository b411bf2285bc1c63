#!/bin/sh
# Checks every shell script of the project with ShellCheck.
# Usage: shellcheck.sh SHELLCHECK
set -eu
cd "$(dirname "$0")/.."
"$1" tests/*.sh packaging/*.sh bench/run .ci/run
