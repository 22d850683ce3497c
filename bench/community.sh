#!/usr/bin/env bash
# The content scanner and the Community Library's filtering in Node. Prints only.
set -uo pipefail
cd "$(dirname "$0")/.."
node bench/community-bench.mjs || echo "community bench did not finish"
exit 0
