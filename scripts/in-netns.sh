#!/usr/bin/env bash
# Runs a command in a private network namespace with only loopback, so tests can use
# the launcher's fixed port 8080 without meeting a running app (or each other).
# Falls back to the shared network when namespaces are not available.
set -euo pipefail
if [ "$(id -u)" = 0 ] && command -v unshare >/dev/null && unshare -n true 2>/dev/null; then
  # A link besides loopback (a veth pair, private to the namespace), so browsers count
  # the namespace as online (navigator.onLine) as they would on a real machine.
  exec unshare -n bash -c 'ip link set lo up 2>/dev/null || true
    { ip link add vq0 type veth peer name vq1 && ip addr add 10.203.0.1/24 dev vq0 && ip link set vq1 up && ip link set vq0 up; } 2>/dev/null \
      || { ip link add vq0 type dummy && ip addr add 10.203.0.1/24 dev vq0 && ip link set vq0 up; } 2>/dev/null \
      || echo "in-netns: no link besides loopback; browsers may count this namespace as offline" >&2
    exec "$@"' netns "$@"
fi
exec "$@"
