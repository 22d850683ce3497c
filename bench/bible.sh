#!/usr/bin/env bash
# Bible chapters: wrk over all 1,189 KJV chapter routes of our service, beside
# nginx-light serving the same folder of ready answers (the floor), and libsword
# reading a chapter from the module (what each request would cost without the files).
# Checks that nginx gives our bytes before timing it. Prints figures; never fails.
cd "$(dirname "$0")/.."
svc=${VQ_SERVICE:-build/service/velquora-service}
imp=build/service/velquora-bible-import
bible=$(realpath build/bible 2>/dev/null)
if [ ! -x "$svc" ] || [ ! -f "$bible/stamp" ] || ! command -v wrk >/dev/null; then
  echo "bible bench: needs $svc, build/bible (make build) and wrk"
  exit 0
fi
exec scripts/in-netns.sh bash -s "$svc" "$imp" "$bible" <<'INNER'
svc=$1 imp=$2 bible=$3
tmp=$(mktemp -d); chmod 755 "$tmp"
trap 'kill $svc_pid $ngx_pid 2>/dev/null; rm -rf "$tmp"' EXIT
# Every chapter path, in book order, for wrk to cycle through.
python3 - "$bible" > "$tmp/paths.lua" <<'PY'
import json, sys
books = json.load(open(sys.argv[1] + "/api/eng_kjv/complete.simple.json"))["books"]
paths = [f'"/api/eng_kjv/{b["id"]}/{c["chapter"]["number"]}.simple.json"' for b in books for c in b["chapters"]]
print(f"-- {len(paths)} chapters")
print("local paths = {" + ",".join(paths) + "}")
print("""local i = 0
request = function()
  i = i % #paths + 1
  return wrk.format("GET", prefix .. paths[i])
end""")
PY
echo "$(head -1 "$tmp/paths.lua" | cut -c4-)"
"$svc" --data "$tmp/svc" --port 8787 --quiet --bible-dir "$bible" > "$tmp/svc.log" 2>&1 & svc_pid=$!
cat > "$tmp/nginx.conf" <<NGX
worker_processes 2; user root; pid $tmp/nginx.pid; error_log $tmp/nginx.err;
events { worker_connections 1024; }
http { access_log off; server { listen 127.0.0.1:8788; root $bible;
  location / { default_type application/json; etag on; } } }
NGX
nginx -c "$tmp/nginx.conf" -g 'daemon off;' & ngx_pid=$!
sleep 0.5
ours=http://127.0.0.1:8787/functions/v1/bible/api/eng_kjv/JHN/3.simple.json
peer=http://127.0.0.1:8788/api/eng_kjv/JHN/3.simple.json
a=$(curl -s "$ours" | sha256sum) b=$(curl -s "$peer" | sha256sum)
run() {  # name, prefix, base
  sed "s#prefix ..#\"$2\" ..#" "$tmp/paths.lua" > "$tmp/run.lua"
  wrk -t2 -c32 -d${VQ_BENCH_SECONDS:-8}s --latency -s "$tmp/run.lua" "$3" > "$tmp/$1.txt" 2>&1
  rps=$(awk '/Requests\/sec/ {print $2}' "$tmp/$1.txt")
  p99=$(awk '$1 == "99%" {print $2}' "$tmp/$1.txt")
  echo "$1: $rps requests/s, p99 $p99"
  eval "rps_$1=$rps"
}
run service /functions/v1/bible http://127.0.0.1:8787
if [ "$a" = "$b" ]; then
  run nginx "" http://127.0.0.1:8788
  python3 -c "import sys; s,n=float(sys.argv[1] or 0),float(sys.argv[2] or 0); print(f'service/nginx: {s/n:.2f} (goal: at least 0.5)' if n else 'nginx: no figure')" "$rps_service" "$rps_nginx"
else
  echo "peer failed: nginx does not give our bytes for John 3"
fi
[ -x "$imp" ] && "$imp" --time-chapters "${VQ_BENCH_CHAPTERS:-1189}" 2>/dev/null | tail -1
INNER
