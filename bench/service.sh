#!/usr/bin/env bash
# The service: push and pull of a 20,000-record library through the HTTP routes, on
# SQLite and on PostgreSQL, beside the raw insert and select rate of the same database.
# Prints figures; never fails.
cd "$(dirname "$0")/.."
bin=${VQ_SERVICE_BENCH:-build/service/velquora-service-bench}
if [ ! -x "$bin" ]; then
  echo "service bench: $bin not built (make build)"
  exit 0
fi
records=${VQ_BENCH_RECORDS:-20000}
"$bin" --records "$records" || echo "(SQLite run did not finish)"
echo
scripts/pg-run.sh bash -c '"$0" --records "$1" --pg "$VQ_PG_URL"' "$bin" "$records"
rc=$?
[ $rc = 0 ] || [ $rc = 77 ] || echo "(PostgreSQL run did not finish)"
exit 0
