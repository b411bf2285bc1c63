#!/usr/bin/env bash
# Types the manual page's session at a console.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
man_example_runs session
