#!/usr/bin/env bash
# End to end on a real display: the launcher opens a Chromium app window on its page with
# a profile of its own; a second start opens another window and exits; the launcher ends
# (and logs it) only after the last window of that profile has closed.
# Usage: window_e2e.sh VELQUORA XWIN   (run under xvfb-run, in a private network namespace)
set -uo pipefail
VELQUORA=$1 XWIN=$2
tmp=$(mktemp -d)
launcher=
cleanup() {
  [ -n "$launcher" ] && kill "$launcher" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- log"; cat "$log" 2>/dev/null; exit 1; }
# Polls a condition for up to $1 seconds.
until_ok() { local t=$1; shift; for ((i = 0; i < t * 5; i++)); do "$@" && return 0; sleep 0.2; done; return 1; }
windows() { "$XWIN" list | awk -F'\t' '$2 == "Velquora"' | wc -l; }
have_windows() { [ "$(windows)" -eq "$1" ]; }

# A portable copy: no install question; the profile lives beside the program.
app=$tmp/app
mkdir -p "$app" "$tmp/home"
cp "$VELQUORA" "$app/velquora"
touch "$app/portable.txt"
export HOME=$tmp/home LOCALAPPDATA=$tmp/local PATH=/usr/bin:/bin
unset XDG_DATA_HOME
log=$tmp/local/Velquora/launcher.log

# A loaded machine may still be bringing the display up; the browser gives up at once
# without one.
until_ok 30 "$XWIN" list >/dev/null || fail "the X display did not come up"

"$app/velquora" &
launcher=$!
until_ok 60 have_windows 1 || fail "no app window appeared"
[ "$(curl -s http://localhost:8080/__qvx-ping)" = QVX-OK ] || fail "the page server does not answer"
[ -L "$app/ChromeProfile/SingletonLock" ] || fail "the window does not use the profile beside the program"
echo "ok: app window open on its own profile"

"$app/velquora"
status=$?
[ $status -eq 0 ] || fail "second start exited $status"
until_ok 30 have_windows 2 || fail "the second start opened no second window"
kill -0 $launcher || fail "the first launcher ended"
echo "ok: second start opened another window and exited 0"

"$XWIN" close "$("$XWIN" list | awk -F'\t' '$2 == "Velquora" {print $1; exit}')"
until_ok 30 have_windows 1 || fail "a window did not close"
sleep 5
kill -0 $launcher 2>/dev/null || fail "the launcher ended while a window was still open"
grep -q "window closed" "$log" && fail "logged the end too early"
echo "ok: launcher keeps running while a window of its profile is open"

"$XWIN" close "$("$XWIN" list | awk -F'\t' '$2 == "Velquora" {print $1; exit}')"
until_ok 60 bash -c "! kill -0 $launcher 2>/dev/null" || fail "the launcher did not end after the last window closed"
wait $launcher
status=$?
launcher=
[ $status -eq 0 ] || fail "the launcher exited $status"
tail -n 1 "$log" | grep -q " window closed; launcher exits$" || fail "no closing log line"
curl -s -m 2 http://localhost:8080/__qvx-ping >/dev/null && fail "the server still answers"
echo "ok: launcher ended with the last window"
