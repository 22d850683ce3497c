#!/usr/bin/env bash
# A 20,000-word sermon cut into printed pages beside one unpaginated layout of the
# same document, and opening the pulpit prompter on it. Prints figures; never fails.
cd "$(dirname "$0")/.." || exit 0
[ "${VQ_BENCH_NETNS:-}" = 1 ] || exec env VQ_BENCH_NETNS=1 scripts/in-netns.sh "$0" "$@"
node bench/pages-bench.mjs || echo "(pages benchmark did not finish)"
exit 0
