#!/usr/bin/env bash
# Every suite, one after another; a failing suite does not stop the others, but the
# run fails at the end.
set -uo pipefail
cd "$(dirname "$0")/.."
failed=()

suite() {
  local name=$1; shift
  echo
  echo "=== $name"
  if "$@"; then echo "=== $name: ok"; else echo "=== $name: FAILED"; failed+=("$name"); fi
}

ctest_in() { scripts/in-netns.sh ctest --test-dir "$1" --output-on-failure --timeout 600 "${@:2}"; }

suite "C++ (Linux)" ctest_in build
suite "C++ (AddressSanitizer, UndefinedBehaviorSanitizer)" ctest_in build-asan -LE no-asan
suite "C++ (Windows build under Wine)" ctest_in build-win
suite "page logic (Node)" node scripts/run-node-tests.mjs unit
suite "browser (Chromium against the launcher)" scripts/in-netns.sh node scripts/run-node-tests.mjs e2e '!account-sync'
# Two devices against the service, in a namespace of their own: nothing an earlier file
# left on the loopback can meet them.
suite "browser (two devices through the service)" scripts/in-netns.sh node scripts/run-node-tests.mjs e2e account-sync

echo
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED suites: ${failed[*]}"
  exit 1
fi
echo "all suites passed"
