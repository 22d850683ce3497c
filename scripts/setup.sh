#!/usr/bin/env bash
# Installs what the build and the tests need, and only what is missing:
# Debian packages through apt, npm packages from the committed lockfile.
set -euo pipefail
cd "$(dirname "$0")/.."

PKGS=(
  # C++ toolchain and libraries
  g++ cmake ninja-build make python3 pkg-config
  libboost-dev nlohmann-json3-dev libssl-dev libcurl4-openssl-dev
  libgtest-dev googletest libsqlite3-dev libpq-dev
  # Windows cross build, and Wine to run it
  g++-mingw-w64-x86-64-posix wine64
  # the page: Node.js, Chromium for the browser tests, Xvfb for a real window
  nodejs npm chromium xvfb xauth
  # the launcher's end-to-end tests: X window lookup, loopback requests
  libx11-dev curl
  # signing and checking releases in the tests; Wine takes its ECDSA from GnuTLS
  openssl libgnutls30
  # network namespaces for isolated test runs, readers for the files we write
  util-linux iproute2 unzip poppler-utils qpdf fonts-noto-color-emoji
  # the English word list (SCOWL): the spell checker built into the page, and benchmark texts
  wamerican-large
  # a spoken voice for the prompter's recording test
  espeak-ng
  # LibreOffice Calc and Writer (headless) open the spreadsheets and Word files we write, in tests
  libreoffice-calc-nogui libreoffice-writer-nogui
  # service storage and benchmarks
  postgresql nginx-light wrk
  # Bible text and commentaries the service serves, and the library that reads them
  libsword-dev sword-text-kjv sword-text-web sword-text-sparv
  sword-comm-mhcc sword-comm-tdavid sword-comm-scofield
  # Strong's dictionaries behind the original-words pane
  sword-dict-strongs-greek sword-dict-strongs-hebrew
)

missing=()
for p in "${PKGS[@]}"; do
  # Node.js may come from elsewhere than Debian; a working node and npm is enough.
  if [ "$p" = nodejs ] && command -v node >/dev/null; then continue; fi
  if [ "$p" = npm ] && command -v npm >/dev/null; then continue; fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# npm packages: again only when the lockfile changed since the last install.
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  echo "setup: npm ci"
  npm ci --no-audit --no-fund --loglevel=error
fi
