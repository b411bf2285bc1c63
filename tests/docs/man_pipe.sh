#!/usr/bin/env bash
# Runs the manual page's example fed through a pipe.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
man_example_runs pipe
