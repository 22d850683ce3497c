#!/usr/bin/env bash
# The month grid with 200 events: placing them in Node, drawing the month in Chromium.
# Prints figures only; never fails a build.
set -uo pipefail
cd "$(dirname "$0")/.."
[ "${VQ_BENCH_NETNS:-}" = 1 ] || exec env VQ_BENCH_NETNS=1 scripts/in-netns.sh "$0" "$@"
if [ -x "${VQ_LAUNCHER:-build/launcher/velquora}" ] && [ -x /usr/bin/chromium ]; then
  node bench/calendar-bench.mjs || echo "(calendar benchmark did not finish)"
else
  echo "calendar bench: launcher or Chromium missing, skipped"
fi
exit 0
