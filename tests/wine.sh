#!/usr/bin/env bash
# Starts or stops wine for the tests of a Windows build, in the prefix that
# WINEPREFIX names (the build's own; see cmake/cross/windows-x86_64.cmake).
# Usage: wine.sh KIND, KIND start or stop
# wine's first run in a prefix starts helper processes that outlive it, and
# a test whose output is a pipe would wait for them until its timeout. So
# the prefix is made first, with their output sent elsewhere, and its
# server kept up until `stop` ends it and them.
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"

[ -n "${WINEPREFIX:-}" ] || fail "WINEPREFIX names no prefix"
require wineserver "Debian's wine"
case $1 in
start)
  mkdir -p "$WINEPREFIX"
  # A server already up for the prefix stays as it is.
  wineserver -p >/dev/null 2>&1 </dev/null || true
  wineboot -i >/dev/null 2>&1 </dev/null || fail "wineboot could not make $WINEPREFIX"
  # The first key typed at a console starts wine's desktop, which waits
  # 10 s for the RPC service unless that is already up.
  wine net start rpcss >/dev/null 2>&1 </dev/null || true
  ;;
stop)
  wineserver -k 2>/dev/null || true
  wineserver -w
  ;;
*) fail "unknown kind $1" ;;
esac
