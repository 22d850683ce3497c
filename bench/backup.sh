#!/usr/bin/env bash
# Backup, spreadsheet export and import of a 5,000-sermon library: prints timings, never fails.
cd "$(dirname "$0")/.." || exit 0
node bench/backup-bench.mjs || echo "(backup benchmark did not finish)"
exit 0
