#!/usr/bin/env bash
# Starts the app: with a display, the real launcher opens a Chromium app window and
# ends when it closes; without one, the page is served until interrupted.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/launcher/velquora "$@"
fi
echo "no display: serving only (Ctrl+C to stop)"
exec build/launcher/velquora --serve-only "$@"
