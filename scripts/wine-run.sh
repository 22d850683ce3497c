#!/usr/bin/env bash
# Runs a Windows program under Wine, quietly, with a prefix of its own (by default in
# build-win, created on first use). Used by ctest in build-win as the cross emulator.
#   wine-run.sh PROGRAM ARGS...     run it
#   wine-run.sh --fresh PROGRAM...  first end any Wine server left from an earlier run
#                                   (its sockets would live in that run's network namespace)
#   wine-run.sh --stop              end this prefix's Wine server
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$ROOT/build-win/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer prompts when the prefix is created.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
WINE=/usr/lib/wine/wine64
[ -x "$WINE" ] || WINE=$(command -v wine64 || command -v wine)
SERVER=/usr/lib/wine/wineserver
[ -x "$SERVER" ] || SERVER=$(command -v wineserver || echo true)
case "${1:-}" in
  --stop) "$SERVER" -k 2>/dev/null || true; exit 0 ;;
  --fresh) shift; "$SERVER" -k 2>/dev/null || true ;;
esac
exec "$WINE" "$@"
