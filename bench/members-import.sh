#!/usr/bin/env bash
# The members import reading a 5,000-row workbook. Prints figures only.
set -uo pipefail
cd "$(dirname "$0")/.."
node bench/members-import-bench.mjs "$@" || echo "members import bench did not finish"
exit 0
