#!/usr/bin/env bash
# Runs COMMAND with SOURCE_DATE_EPOCH set to EPOCH, the release time, unless
# the environment sets it already. It wraps the link of the Windows program:
# binutils' linker stamps a PE header with SOURCE_DATE_EPOCH where it is
# set, and with the time of the link otherwise.
# Usage: release-time.sh EPOCH COMMAND [ARGUMENTS...]
set -eu
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH-$1}"
shift
exec "$@"
