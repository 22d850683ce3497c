#!/usr/bin/env bash
# The service under many accounts at once: each pushes and pulls through real service
# processes, on SQLite, on PostgreSQL, and on two processes sharing one PostgreSQL.
# Prints records/s, push latency, errors and records lost beside the raw insert rate.
# Prints figures; never fails.
cd "$(dirname "$0")/.."
bin=${VQ_SERVICE_LOAD:-build/service/velquora-service-load}
svc=${VQ_SERVICE:-build/service/velquora-service}
if [ ! -x "$bin" ] || [ ! -x "$svc" ]; then
  echo "service load bench: $bin or $svc not built (make build)"
  exit 0
fi
args=(--service "$svc" --accounts "${VQ_LOAD_ACCOUNTS:-50}" --records "${VQ_LOAD_RECORDS:-2000}")
"$bin" "${args[@]}" || echo "(SQLite run did not finish or lost records)"
echo
scripts/pg-run.sh bash -c '"$0" "$@" --pg "$VQ_PG_URL"' "$bin" "${args[@]}"
rc=$?
[ $rc = 0 ] || [ $rc = 77 ] || echo "(PostgreSQL runs did not finish or lost records)"
exit 0
