#!/usr/bin/env bash
# End to end on Linux, in a temporary home: a downloaded copy installs (menu and Desktop
# entries, uninstall key), the installed copy starts and serves, updates itself from a
# feed on loopback (taking effect at the next start), a second run of the download asks
# nothing, and uninstall removes it, keeping or deleting the data as answered. A feed
# that serves an unsigned release first (as a compromised feed host would) gets nothing
# installed; the release signed with the test key is.
# Questions are answered by a stand-in zenity; the browser is a stand-in too.
# The feed is our service when its program is given, else a static file server.
# Usage: install_e2e.sh VELQUORA [SERVICE]   (in a private network namespace: port 8080)
set -uo pipefail
VELQUORA=$1 SERVICE=${2:-}
tmp=$(mktemp -d)
key=$(cd "$(dirname "$0")/../keys" && pwd)/release-test.key.pem
feed= bad=
cleanup() {
  touch "$tmp/close"
  [ -n "$feed" ] && kill "$feed" 2>/dev/null
  [ -n "$bad" ] && kill "$bad" 2>/dev/null
  sleep 0.5
  rm -rf "$tmp"
}
trap cleanup EXIT
home=$tmp/home
data=$home/.local/share/Velquora
dir=$home/.local/share/Programs/Velquora
log=$data/launcher.log
fail() { echo "FAIL: $*"; echo "--- questions"; cat "$tmp/zenity.log" 2>/dev/null; echo "--- log"; cat "$log" 2>/dev/null; exit 1; }
until_ok() { local t=$1; shift; for ((i = 0; i < t * 5; i++)); do "$@" && return 0; sleep 0.2; done; return 1; }
serving() { [ "$(curl -s -m 2 http://localhost:8080/__qvx-ping)" = QVX-OK ]; }
not_serving() { ! curl -s -m 2 http://localhost:8080/__qvx-ping >/dev/null; }
status() { curl -s -m 2 -H 'X-QVX: 1' http://localhost:8080/__qvx-launcher; }
answer() { printf '%s\n' "$@" > "$tmp/answers"; }
asked() { grep -c -- '--text=' "$tmp/zenity.log" 2>/dev/null || true; }
close_windows() { touch "$tmp/close"; until_ok 30 not_serving || fail "the launcher did not end with its window"; rm -f "$tmp/close"; }

mkdir -p "$tmp/bin" "$home/Downloads" "$home/Desktop"
# zenity stand-in: logs each box, answers questions from the answers file in order.
cat > "$tmp/bin/zenity" <<EOS
#!/bin/bash
printf '%s\n' "\$*" >> "$tmp/zenity.log"
case "\$1" in --question) ;; *) exit 0 ;; esac
a=\$(head -n 1 "$tmp/answers" 2>/dev/null); sed -i 1d "$tmp/answers" 2>/dev/null
if [[ "\$*" == *--switch* ]]; then echo "\$a"; exit 1; fi
[ "\$a" = Yes ]
EOS
# Browser stand-in: records its arguments and stays open until told to close.
cat > "$tmp/bin/google-chrome" <<EOS
#!/bin/bash
printf '%s\n' "\$@" > "$tmp/browser.args"
for ((i = 0; i < 600; i++)); do [ -e "$tmp/close" ] && exit 0; sleep 0.1; done
EOS
chmod +x "$tmp/bin/zenity" "$tmp/bin/google-chrome"
cp "$VELQUORA" "$home/Downloads/velquora"
export HOME=$home DISPLAY=:none PATH=$tmp/bin:/usr/bin:/bin
unset LOCALAPPDATA XDG_DATA_HOME XDG_CONFIG_HOME WAYLAND_DISPLAY

# An update feed on loopback: the same program with bytes added, as version 0.96.0,
# signed with the test key.
if [ -n "$SERVICE" ]; then
  rel=$tmp/svc/releases/linux
  mkdir -p "$rel"
  new=$rel/velquora-0.96.0
  cp "$VELQUORA" "$new"
  printf 'update' >> "$new"
  "$SERVICE" --public-url http://127.0.0.1:8790/functions/v1 release sign --key "$key" --platform linux-x64 \
    --version 0.96.0 "$new" >/dev/null || fail "release sign"
  "$SERVICE" --data "$tmp/svc" --port 8790 --quiet >"$tmp/service.log" 2>&1 &
  feed=$!
  signed_feed=http://127.0.0.1:8790/functions/v1/update/linux
else
  mkdir -p "$tmp/feed/update/download"
  new=$tmp/feed/update/download/velquora-0.96.0
  cp "$VELQUORA" "$new"
  printf 'update' >> "$new"
  size=$(stat -c %s "$new") sha=$(sha256sum "$new" | cut -d' ' -f1) url=http://127.0.0.1:8790/update/download/velquora-0.96.0
  sig=$(printf 'velquora-release-v1\nlinux-x64\n0.96.0\n%s\n%s\n%s\n' "$size" "$sha" "$url" |
    openssl dgst -sha256 -sign "$key" | base64 -w0)
  printf '{"version":"0.96.0","notes":"","size":%s,"sha256":"%s","url":"%s","sig":"%s"}' \
    "$size" "$sha" "$url" "$sig" > "$tmp/feed/update/latest"
  (cd "$tmp/feed" && exec python3 -m http.server 8790 --bind 127.0.0.1 >/dev/null 2>&1) &
  feed=$!
  signed_feed=http://127.0.0.1:8790/update
fi
# A compromised feed: the same release, unsigned. It logs every request.
mkdir -p "$tmp/bad/update/download"
cp "$new" "$tmp/bad/update/download/velquora-0.96.0"
printf '{"version":"0.96.0","notes":"","size":%s,"sha256":"%s","url":"http://127.0.0.1:8791/update/download/velquora-0.96.0"}' \
  "$(stat -c %s "$new")" "$(sha256sum "$new" | cut -d' ' -f1)" > "$tmp/bad/update/latest"
(cd "$tmp/bad" && exec python3 -m http.server 8791 --bind 127.0.0.1 >/dev/null 2>"$tmp/bad.log") &
bad=$!
until_ok 20 curl -s -o /dev/null "$signed_feed/latest" || fail "the feed does not answer"
until_ok 20 curl -s -o /dev/null http://127.0.0.1:8791/update/latest || fail "the unsigned feed does not answer"
export VQ_UPDATE_FEED=http://127.0.0.1:8791/update

# 1. The download asks, installs and hands over to the installed copy.
answer Yes
"$home/Downloads/velquora" || fail "the downloaded copy exited $?"
grep -q -- "--text=Install Velquora on this computer?" "$tmp/zenity.log" || fail "no install question"
grep -q -- "--info .*--text=Velquora is installed." "$tmp/zenity.log" || fail "no installed notice"
[ -x "$dir/velquora" ] && cmp -s "$dir/velquora" "$VELQUORA" || fail "program not installed"
[ "$(cat "$dir/version.txt")" = 0.95.2 ] || fail "version file"
for f in "$home/.local/share/applications/Velquora.desktop" "$home/Desktop/Velquora.desktop"; do
  grep -q "^Exec=\"$dir/velquora\"$" "$f" || fail "shortcut $f"
done
[ -s "$dir/velquora.png" ] || fail "icon"
grep -rq "UninstallString" "$home/.local/share/velquora-registry" || fail "uninstall key"
until_ok 30 serving || fail "the installed copy does not serve"
grep -qx -- "--user-data-dir=$data/ChromeProfile" "$tmp/browser.args" || fail "window profile"
grep -qx -- "--app=http://localhost:8080/TarnveshTest.html" "$tmp/browser.args" || fail "window address"
status | grep -q '"installed":true' || fail "status route: $(status)"
echo "ok: installed and started"

# 2. A second run of the download while the app runs asks nothing and opens a window.
before=$(asked)
"$home/Downloads/velquora" || fail "second run exited $?"
[ "$(asked)" = "$before" ] || fail "the second run asked something"
echo "ok: a second run of the download asked nothing"

# 3. The installed copy refuses the unsigned release (first check after 30 seconds),
# downloads nothing and stays as it was.
until_ok 90 bash -c "curl -s -H 'X-QVX: 1' http://localhost:8080/__qvx-launcher | grep -q '\"error\":\"bad release\"'" \
  || fail "unsigned release not refused: $(status)"
grep -q "update check: release signature does not verify" "$log" || fail "no signature log line"
grep -q "GET /update/latest" "$tmp/bad.log" || fail "the unsigned feed was not asked"
! grep -q "/download/" "$tmp/bad.log" || fail "the unsigned release was downloaded"
cmp -s "$dir/velquora" "$VELQUORA" && [ ! -e "$dir/velquora.old" ] && [ "$(cat "$dir/version.txt")" = 0.95.2 ] \
  || fail "the installed copy changed"
close_windows
echo "ok: an unsigned release was refused"

# 4. Started again with the real feed, it updates itself with the signed release.
export VQ_UPDATE_FEED=$signed_feed
"$dir/velquora" &
until_ok 90 bash -c "curl -s -H 'X-QVX: 1' http://localhost:8080/__qvx-launcher | grep -q '\"state\":\"ready\"'" \
  || fail "no update: $(status)"
cmp -s "$dir/velquora" "$new" || fail "the program was not replaced"
[ -e "$dir/velquora.old" ] && [ "$(cat "$dir/version.txt")" = 0.96.0 ] || fail "swap or version file"
grep -q "update 0.96.0 ready (was 0.95.2)" "$log" || fail "update log line"
close_windows
grep -q "window closed; launcher exits" "$log" || fail "closing log line"
echo "ok: update ready"

# 5. The next start runs the new program and clears the old one.
"$dir/velquora" --no-update &
until_ok 30 serving || fail "the updated program does not serve"
[ ! -e "$dir/velquora.old" ] || fail ".old left"
close_windows
echo "ok: the update took effect at the next start"

# 6. Uninstall, keeping the data.
answer Yes No
"$dir/velquora" --uninstall || fail "uninstall exited $?"
grep -q -- "--text=Velquora was removed. Your library is kept on this computer." "$tmp/zenity.log" || fail "removed notice"
[ ! -e "$home/.local/share/applications/Velquora.desktop" ] && [ ! -e "$home/Desktop/Velquora.desktop" ] || fail "shortcuts left"
until_ok 15 test ! -e "$dir" || fail "program folder left"
[ -e "$log" ] || fail "data deleted"
! grep -rq "UninstallString" "$home/.local/share/velquora-registry" 2>/dev/null || fail "uninstall key left"
echo "ok: uninstalled, data kept"

# 7. Install again, then uninstall deleting the data.
answer Yes
"$home/Downloads/velquora" || fail "reinstall exited $?"
until_ok 30 serving || fail "reinstalled copy does not serve"
close_windows
answer Yes Yes
"$dir/velquora" --uninstall || fail "uninstall exited $?"
grep -q -- "--text=Velquora was removed. Its data was deleted." "$tmp/zenity.log" || fail "deleted notice"
until_ok 15 test ! -e "$dir" -a ! -e "$data" || fail "folders left"
echo "ok: uninstalled with data"
