#!/usr/bin/env bash
# Similar Sermons on 5,000 sermons with manuscripts, beside the floor of reading every
# word once. Prints only.
set -uo pipefail
cd "$(dirname "$0")/.."
node bench/similar-bench.mjs "$@" || echo "similar bench did not finish"
exit 0
