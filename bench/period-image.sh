#!/usr/bin/env bash
# The Period Image of a month with 40 events: layout and painting in Chromium beside a
# bare fill of a canvas of the same size. Prints figures only; never fails a build.
set -uo pipefail
cd "$(dirname "$0")/.."
[ "${VQ_BENCH_NETNS:-}" = 1 ] || exec env VQ_BENCH_NETNS=1 scripts/in-netns.sh "$0" "$@"
if [ -x "${VQ_LAUNCHER:-build/launcher/velquora}" ] && [ -x /usr/bin/chromium ]; then
  node bench/period-image-bench.mjs || echo "(period image benchmark did not finish)"
else
  echo "period image bench: launcher or Chromium missing, skipped"
fi
exit 0
