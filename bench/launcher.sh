#!/usr/bin/env bash
# Launcher serving speed beside nginx serving the same page file: cold start to the
# first complete page, then keep-alive latency and throughput with wrk.
# Prints figures only; never fails a build.
set -uo pipefail
cd "$(dirname "$0")/.."
[ "${VQ_BENCH_NETNS:-}" = 1 ] || exec env VQ_BENCH_NETNS=1 scripts/in-netns.sh "$0" "$@"

exe=build/launcher/velquora
page=build/app/TarnveshTest.html
for t in wrk nginx curl; do command -v $t >/dev/null || [ -x /usr/sbin/$t ] || { echo "launcher bench: $t missing, skipped"; exit 0; }; done
tmp=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; [ -f "$tmp/nginx.pid" ] && kill "$(cat "$tmp/nginx.pid")" 2>/dev/null; rm -rf "$tmp"' EXIT

# Cold start: spawn to the last byte of the page, median of 15 runs.
node bench/cold-start.mjs "$exe" "$tmp" 15

# nginx on 8081 with the same page and an equivalent ping answer. mktemp's folder is
# 0700 and root's, which nginx's worker user cannot enter: it would answer every
# request with a small 404 and look impossibly fast. So its files live in a folder
# anyone may read, and every answer is checked before it is timed.
www=$tmp/www
mkdir -p "$www"; cp "$page" "$www/TarnveshTest.html"; printf 'QVX-OK' > "$www/ping"
chmod 755 "$tmp" "$www"; chmod 644 "$www"/*
cat > "$tmp/nginx.conf" <<CONF
worker_processes 1;
pid $tmp/nginx.pid;
error_log $tmp/nginx-error.log;
events { worker_connections 256; }
http {
  access_log off;
  server {
    listen 127.0.0.1:8081;
    root $www;
    location = / { default_type text/html; try_files /TarnveshTest.html =404; }
    location = /__qvx-ping { default_type text/plain; try_files /ping =404; }
  }
}
CONF
/usr/sbin/nginx -c "$tmp/nginx.conf" -p "$tmp" || { echo "nginx did not start"; exit 0; }
HOME=$tmp LOCALAPPDATA=$tmp/local "$exe" --serve-only >/dev/null 2>&1 &
sleep 0.5

# Empty when the peer's answer is ours (status 200, the same bytes), else the reason.
peer_check() {  # path
  local ours=$tmp/ours.body peer=$tmp/peer.body os ps
  os=$(curl -s -o "$ours" -w '%{http_code}' -H 'Host: localhost:8080' "http://127.0.0.1:8080$1")
  ps=$(curl -s -o "$peer" -w '%{http_code}' -H 'Host: localhost:8080' "http://127.0.0.1:8081$1")
  if [ "$os" != 200 ]; then echo "velquora answered $os"
  elif [ "$ps" != 200 ]; then echo "nginx answered $ps ($(stat -c %s "$peer") bytes)"
  elif ! cmp -s "$ours" "$peer"; then echo "nginx sent $(stat -c %s "$peer") bytes, velquora $(stat -c %s "$ours")"
  fi
}

measure() {  # url -> "latency_us req_per_s non_2xx"
  wrk -t1 -c4 -d3s --latency -H 'Host: localhost:8080' "$1" 2>/dev/null | awk '
    function us(v) { if (v ~ /us$/) return v+0; if (v ~ /ms$/) return (v+0)*1000; if (v ~ /s$/) return (v+0)*1000000; return v }
    /^    Latency/ { lat = us($2) }
    /^Requests\/sec/ { rps = $2 }
    /Non-2xx or 3xx responses/ { bad = $NF }
    END { printf "%d %d %d", lat, rps, bad }'
}
printf '\n%-14s %14s %14s %14s %14s %8s\n' path "velquora µs" "nginx µs" "velquora req/s" "nginx req/s" ratio
for path in / /__qvx-ping; do
  why=$(peer_check "$path")
  if [ -n "$why" ]; then
    printf '%-14s peer failed: %s\n' "$path" "$why"
    continue
  fi
  read -r vl vr vbad <<<"$(measure "http://127.0.0.1:8080$path")"
  read -r nl nr nbad <<<"$(measure "http://127.0.0.1:8081$path")"
  if [ "$nbad" -gt 0 ] || [ "$vbad" -gt 0 ]; then
    printf '%-14s peer failed: %s non-2xx answers from nginx, %s from velquora while timing\n' "$path" "$nbad" "$vbad"
    continue
  fi
  ratio=$(awk -v a="$vl" -v b="$nl" 'BEGIN { if (b > 0) printf "%.2fx", a / b; else print "-" }')
  printf '%-14s %14s %14s %14s %14s %8s\n' "$path" "$vl" "$nl" "$vr" "$nr" "$ratio"
done
printf 'page: %s bytes\n' "$(stat -c %s "$page")"
echo "goal: latency within 1.5x of nginx; cold start under 50 ms"
