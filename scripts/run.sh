#!/usr/bin/env bash
# Starts the app with our service beside it. With a display, the real launcher opens a
# Chromium app window and everything ends when it closes; without one, the page is
# served until interrupted.
set -euo pipefail
cd "$(dirname "$0")/.."

svc=build/service/velquora-service
svc_data=${VQ_SERVICE_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/velquora-service}
svc_pid=""
if [ -x "$svc" ]; then
  mkdir -p "$svc_data"
  bible=()
  [ -f build/bible/stamp ] && bible=(--bible-dir "$PWD/build/bible")
  # The language packs joined at build time (the Spanish one is kept in the repository).
  "$svc" --data "$svc_data" --port 8787 --quiet --lang-dir "$PWD/build/lang" "${bible[@]}" > "$svc_data/service.out" 2>&1 &
  svc_pid=$!
  trap '[ -n "$svc_pid" ] && kill "$svc_pid" 2>/dev/null' EXIT INT TERM
  sleep 0.3
  if kill -0 "$svc_pid" 2>/dev/null; then
    echo "service: http://127.0.0.1:8787/functions/v1 (sign-in codes arrive in $svc_data/outbox)"
  else
    echo "service did not start (is port 8787 in use?):"; cat "$svc_data/service.out"; svc_pid=""
  fi
fi
# The installed copy checks for updates at our service.
export VQ_UPDATE_FEED=${VQ_UPDATE_FEED:-http://127.0.0.1:8787/functions/v1/update/linux}

# A portable copy in build/run: a developer's run keeps its browser profile there and
# is not offered for installation into the home folder.
mkdir -p build/run
cp -f build/launcher/velquora build/run/velquora
: > build/run/portable.txt

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  build/run/velquora "$@"
else
  echo "no display: serving only (Ctrl+C to stop)"
  build/run/velquora --serve-only "$@"
fi
