#!/usr/bin/env bash
# Runs a command in a private network namespace with only loopback, so tests can use
# the launcher's fixed port 8080 without meeting a running app (or each other).
# Falls back to the shared network when namespaces are not available.
set -euo pipefail
if [ "$(id -u)" = 0 ] && command -v unshare >/dev/null && unshare -n true 2>/dev/null; then
  exec unshare -n bash -c 'ip link set lo up 2>/dev/null || true; exec "$@"' netns "$@"
fi
exec "$@"
