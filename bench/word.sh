#!/usr/bin/env bash
# Word files: export and import of 20,000 words, titles of 2,000 .docx files. Prints figures; never fails.
cd "$(dirname "$0")/.." || exit 0
nice node bench/word-bench.mjs || echo "(word benchmark did not finish)"
exit 0
