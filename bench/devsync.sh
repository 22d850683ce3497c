#!/usr/bin/env bash
# Device sync against the real service: complete first download and merge, and an
# open-time download of 20 changes, beside the raw pull. Prints timings, never fails.
cd "$(dirname "$0")/.." || exit 0
if [ ! -x "${VQ_SERVICE:-build/service/velquora-service}" ]; then
  echo "device sync bench: service not built (make build)"
  exit 0
fi
node bench/devsync-bench.mjs || echo "(device sync benchmark did not finish)"
exit 0
