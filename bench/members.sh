#!/usr/bin/env bash
# Members storage at church size (5,000 members, 20,000 visits). Prints figures only.
set -uo pipefail
cd "$(dirname "$0")/.."
node bench/members-bench.mjs "$@" || echo "members bench did not finish"
exit 0
