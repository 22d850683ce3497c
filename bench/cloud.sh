#!/usr/bin/env bash
# Cloud backup payload and ZIP of a 5,000-sermon library: prints timings, never fails.
cd "$(dirname "$0")/.." || exit 0
node bench/cloud-bench.mjs || echo "(cloud benchmark did not finish)"
exit 0
