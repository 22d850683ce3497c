#!/usr/bin/env bash
# Search speed on a 5,000-sermon library with manuscripts. Prints figures only.
set -uo pipefail
cd "$(dirname "$0")/.."
node bench/search-bench.mjs "$@" || echo "search bench did not finish"
exit 0
