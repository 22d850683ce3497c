#!/usr/bin/env bash
# Search speed on a 5,000-sermon library with manuscripts: the search logic in Node,
# then the real page in Chromium when the page and launcher are built. Prints only.
set -uo pipefail
cd "$(dirname "$0")/.."
node bench/search-bench.mjs "$@" || echo "search bench did not finish"
if [ -x build/launcher/velquora ] && [ -f build/app/TarnveshTest.html ] && [ -x /usr/bin/chromium ]; then
  scripts/in-netns.sh node bench/search-browser.mjs "$@" || echo "search page bench did not finish"
else
  echo "search page bench: page, launcher or Chromium missing, skipped"
fi
exit 0
