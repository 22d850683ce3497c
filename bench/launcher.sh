#!/usr/bin/env bash
# Launcher serving speed beside nginx serving the same page file: cold start to the
# first complete page, then keep-alive latency and throughput with wrk.
# Prints figures only; never fails a build.
set -uo pipefail
cd "$(dirname "$0")/.."
[ "${VQ_BENCH_NETNS:-}" = 1 ] || exec env VQ_BENCH_NETNS=1 scripts/in-netns.sh "$0" "$@"

exe=build/launcher/velquora
page=build/app/TarnveshTest.html
for t in wrk nginx; do command -v $t >/dev/null || [ -x /usr/sbin/$t ] || { echo "launcher bench: $t missing, skipped"; exit 0; }; done
tmp=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; [ -f "$tmp/nginx.pid" ] && kill "$(cat "$tmp/nginx.pid")" 2>/dev/null; rm -rf "$tmp"' EXIT

# Cold start: spawn to the last byte of the page, median of 15 runs.
node bench/cold-start.mjs "$exe" "$tmp" 15

# nginx on 8081 with the same page and an equivalent ping answer.
mkdir -p "$tmp/www"; cp "$page" "$tmp/www/TarnveshTest.html"; printf 'QVX-OK' > "$tmp/www/ping"
cat > "$tmp/nginx.conf" <<CONF
worker_processes 1;
pid $tmp/nginx.pid;
error_log $tmp/nginx-error.log;
events { worker_connections 256; }
http {
  access_log off;
  server {
    listen 127.0.0.1:8081;
    root $tmp/www;
    location = / { default_type text/html; try_files /TarnveshTest.html =404; }
    location = /__qvx-ping { default_type text/plain; try_files /ping =404; }
  }
}
CONF
/usr/sbin/nginx -c "$tmp/nginx.conf" -p "$tmp" || { echo "nginx did not start"; exit 0; }
HOME=$tmp LOCALAPPDATA=$tmp/local "$exe" --serve-only >/dev/null 2>&1 &
sleep 0.5

measure() {  # url -> "latency_us req_per_s"
  wrk -t1 -c4 -d3s --latency -H 'Host: localhost:8080' "$1" 2>/dev/null | awk '
    function us(v) { if (v ~ /us$/) return v+0; if (v ~ /ms$/) return (v+0)*1000; if (v ~ /s$/) return (v+0)*1000000; return v }
    /^    Latency/ { lat = us($2) }
    /^Requests\/sec/ { rps = $2 }
    END { printf "%d %d", lat, rps }'
}
printf '\n%-14s %14s %14s %14s %14s %8s\n' path "velquora µs" "nginx µs" "velquora req/s" "nginx req/s" ratio
for path in / /__qvx-ping; do
  read -r vl vr <<<"$(measure "http://127.0.0.1:8080$path")"
  read -r nl nr <<<"$(measure "http://127.0.0.1:8081$path")"
  ratio=$(awk -v a="$vl" -v b="$nl" 'BEGIN { if (b > 0) printf "%.2fx", a / b; else print "-" }')
  printf '%-14s %14s %14s %14s %14s %8s\n' "$path" "$vl" "$nl" "$vr" "$nr" "$ratio"
done
echo "goal: latency within 1.5x of nginx; cold start under 50 ms"
