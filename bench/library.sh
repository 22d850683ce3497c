#!/usr/bin/env bash
# The library at scale in Chromium (LocalDB, rebuild, render) beside raw IndexedDB,
# then page start with that library beside a blank page of the same size reading the
# same stores raw. Prints figures only; never fails a build.
set -uo pipefail
cd "$(dirname "$0")/.."
[ "${VQ_BENCH_NETNS:-}" = 1 ] || exec env VQ_BENCH_NETNS=1 scripts/in-netns.sh "$0" "$@"
node bench/library-bench.mjs || echo "(library benchmark did not finish)"
node bench/page-start.mjs || echo "(page start benchmark did not finish)"
exit 0
