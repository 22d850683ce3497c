#!/usr/bin/env bash
# Applying a language over the 5,000-sermon list beside the floor of walking its text
# nodes. Prints figures only; never fails a build.
set -uo pipefail
cd "$(dirname "$0")/.."
[ "${VQ_BENCH_NETNS:-}" = 1 ] || exec env VQ_BENCH_NETNS=1 scripts/in-netns.sh "$0" "$@"
node bench/languages-bench.mjs || echo "(languages benchmark did not finish)"
exit 0
