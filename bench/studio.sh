#!/usr/bin/env bash
# Writing Studio with a 20,000-word manuscript: typing latency, word count, sanitiser
# and autosave timings beside a bare contenteditable. Prints figures; never fails.
cd "$(dirname "$0")/.." || exit 0
[ "${VQ_BENCH_NETNS:-}" = 1 ] || exec env VQ_BENCH_NETNS=1 scripts/in-netns.sh "$0" "$@"
node bench/studio-bench.mjs || echo "(studio benchmark did not finish)"
exit 0
