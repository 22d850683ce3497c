#!/usr/bin/env bash
# The library at scale in Chromium (LocalDB, rebuild, render) beside raw IndexedDB.
# Prints figures only; never fails a build.
set -uo pipefail
cd "$(dirname "$0")/.."
[ "${VQ_BENCH_NETNS:-}" = 1 ] || exec env VQ_BENCH_NETNS=1 scripts/in-netns.sh "$0" "$@"
node bench/library-bench.mjs || echo "(library benchmark did not finish)"
exit 0
