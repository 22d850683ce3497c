#!/usr/bin/env bash
# Bible chapters: wrk over all 1,189 KJV chapter routes of our service, beside
# nginx-light serving the same folder of ready answers (the floor), and libsword
# reading a chapter from the module (what each request would cost without the files).
# Then the original-words chapters (1,189) and every Strong's dictionary entry, each
# beside nginx on the same files. Checks that nginx gives our bytes before timing it.
# Prints figures; never fails.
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
# Path lists for wrk to cycle through: our route and the peer's file for each answer.
python3 - "$bible" "$tmp" <<'PY'
import json, os, sys
bible, tmp = sys.argv[1], sys.argv[2]
books = json.load(open(bible + "/api/eng_kjv/complete.simple.json"))["books"]
chapters = [(b["id"], c["chapter"]["number"]) for b in books for c in b["chapters"]]
def write(name, paths):
    with open(f"{tmp}/{name}.lua", "w") as f:
        f.write(f"-- {len(paths)} {name}\n")
        f.write("local paths = {" + ",".join(f'"{p}"' for p in paths) + "}\n")
        f.write("""local i = 0
request = function()
  i = i % #paths + 1
  return wrk.format("GET", prefix .. paths[i])
end
""")
write("chapters", [f"/api/eng_kjv/{b}/{c}.simple.json" for b, c in chapters])
words = [f"/api/d/bsb-interlinear/{b}/{c}.json" for b, c in chapters]
write("words", words)
write("words-peer", words)
ours, peer = [], []
for d, letter in (("strongshebrew", "H"), ("strongsgreek", "G")):
    for f in sorted(os.listdir(f"{bible}/strongs/{d}")):
        n = int(f[:5])
        ours.append(f"/v1/{d}/{letter}{n}.json")
        peer.append(f"/strongs/{d}/{f}")
write("entries", ours)
write("entries-peer", peer)
PY
for f in chapters words entries; do head -1 "$tmp/$f.lua" | cut -c4-; done
"$svc" --data "$tmp/svc" --port 8787 --quiet --bible-dir "$bible" > "$tmp/svc.log" 2>&1 & svc_pid=$!
cat > "$tmp/nginx.conf" <<NGX
worker_processes 2; user root; pid $tmp/nginx.pid; error_log $tmp/nginx.err;
events { worker_connections 1024; }
http { access_log off; server { listen 127.0.0.1:8788; root $bible;
  location / { default_type application/json; etag on; } } }
NGX
nginx -c "$tmp/nginx.conf" -g 'daemon off;' & ngx_pid=$!
sleep 0.5
run() {  # name, path list, prefix, base
  sed "s#prefix ..#\"$3\" ..#" "$tmp/$2.lua" > "$tmp/run.lua"
  wrk -t2 -c32 -d${VQ_BENCH_SECONDS:-8}s --latency -s "$tmp/run.lua" "$4" > "$tmp/$1.txt" 2>&1
  rps=$(awk '/Requests\/sec/ {print $2}' "$tmp/$1.txt")
  p99=$(awk '$1 == "99%" {print $2}' "$tmp/$1.txt")
  echo "$1: $rps requests/s, p99 $p99"
  eval "rps_${1//-/_}=$rps"
}
# name, our list, our prefix, a route of ours, the peer's list, the peer's address for it
pair() {
  run "$1" "$2" "$3" http://127.0.0.1:8787
  if [ "$(curl -s "http://127.0.0.1:8787$4" | sha256sum)" = "$(curl -s "http://127.0.0.1:8788$6" | sha256sum)" ]; then
    run "$1-nginx" "$5" "" http://127.0.0.1:8788
    local a b; eval "a=\$rps_${1//-/_} b=\$rps_${1//-/_}_nginx"
    python3 -c "import sys; s,n=float(sys.argv[1] or 0),float(sys.argv[2] or 0); print(f'$1 service/nginx: {s/n:.2f} (goal: at least 0.5)' if n else 'nginx: no figure')" "$a" "$b"
  else
    echo "peer failed: nginx does not give our bytes for $4"
  fi
}
pair chapters chapters /functions/v1/bible /functions/v1/bible/api/eng_kjv/JHN/3.simple.json chapters /api/eng_kjv/JHN/3.simple.json
pair words words /functions/v1/bible /functions/v1/bible/api/d/bsb-interlinear/JHN/1.json words-peer /api/d/bsb-interlinear/JHN/1.json
pair entries entries /functions/v1/strongs /functions/v1/strongs/v1/strongshebrew/H430.json entries-peer /strongs/strongshebrew/00430.json
[ -x "$imp" ] && "$imp" --time-chapters "${VQ_BENCH_CHAPTERS:-1189}" 2>/dev/null | tail -1
INNER
