#!/usr/bin/env bash
# Benchmarks print figures beside a peer; they never fail a test run.
set -uo pipefail
cd "$(dirname "$0")/.."
for b in bench/*.sh; do
  [ -x "$b" ] || continue
  echo "=== $b"
  "$b" || echo "(benchmark $b did not finish)"
done
