#!/usr/bin/env bash
# The built-in spell checker: unpacking its word list beside gunzip, and checking
# 20,000 words. Prints figures; never fails.
cd "$(dirname "$0")/.." || exit 0
node bench/spell-bench.mjs || echo "(spell benchmark did not finish)"
exit 0
