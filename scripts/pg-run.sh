#!/usr/bin/env bash
# Runs a command beside a throw-away PostgreSQL cluster: creates it in a temp folder on
# a loopback port, exports its connection URL as VQ_PG_URL, runs the command, then
# stops the cluster and removes the folder. Exits 77 (skipped) without PostgreSQL.
#   scripts/pg-run.sh COMMAND [ARGS...]
set -euo pipefail

pgbin=""
for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V); do
  [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ] && pgbin=$d
done
if [ -z "$pgbin" ]; then
  echo "pg-run: PostgreSQL server binaries not found (Debian package postgresql); skipped"
  exit 77
fi

dir=$(mktemp -d /tmp/vq-pg.XXXXXX)
# PostgreSQL refuses to run as root: the server runs as the postgres user then.
as=()
if [ "$(id -u)" = 0 ]; then
  id postgres >/dev/null 2>&1 || { echo "pg-run: running as root needs the postgres user"; exit 1; }
  chown postgres: "$dir"
  as=(runuser -u postgres --)
fi
chmod 700 "$dir"

cleanup() {
  "${as[@]}" "$pgbin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT

# A random password, so nothing else on this machine can use the cluster.
pw=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
(umask 077; printf '%s\n' "$pw" > "$dir/pw")
[ ${#as[@]} -gt 0 ] && chown postgres: "$dir/pw"
"${as[@]}" "$pgbin/initdb" -D "$dir/data" -U vq --pwfile="$dir/pw" -A scram-sha-256 -E UTF8 --no-locale \
  --no-sync >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log"; exit 1; }
rm -f "$dir/pw"

port=""
for _ in 1 2 3 4 5 6 7 8; do
  try=$((20000 + RANDOM % 40000))
  if "${as[@]}" "$pgbin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-p $try -k $dir -c listen_addresses=127.0.0.1 -c synchronous_commit=off" start >/dev/null 2>&1; then
    port=$try
    break
  fi
done
if [ -z "$port" ]; then
  echo "pg-run: the cluster did not start"
  cat "$dir/server.log" 2>/dev/null || true
  exit 1
fi

export VQ_PG_URL="postgresql://vq:$pw@127.0.0.1:$port/postgres"
echo "pg-run: throw-away cluster on 127.0.0.1:$port ($("$pgbin/postgres" --version))"
set +e
"$@"
rc=$?
set -e
exit $rc
