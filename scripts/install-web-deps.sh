#!/usr/bin/env bash
# Installs what the web build and its tests need: Debian's emscripten, node, Chromium, tcl (SQLite
# makes its amalgamation with it), fonttools (font subsetting), brotli (the site's precompressed
# files), googletest's sources, the other two browser engines the page is tested in (WebKitGTK's
# WebKitWebDriver and Firefox ESR, under Xvfb), the test's npm packages at the versions of
# tests/web/package-lock.json (Lighthouse, puppeteer-core), and a deb-src entry so that
# `apt-get source` can fetch the C/C++ libraries the game links (emscripten's own ports cannot be
# downloaded here). Safe to rerun: it skips what is already in place.
set -euo pipefail

PACKAGES=(
  emscripten nodejs node-acorn chromium tcl python3 python3-fonttools
  dpkg-dev libgtest-dev libgmock-dev googletest gzip fonts-dejavu-core libglm-dev nlohmann-json3-dev libstb-dev
  brotli webkit2gtk-driver firefox-esr xvfb xauth
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
APT=(apt-get -o DPkg::Lock::Timeout=600)

bash "$(dirname "$0")/add-deb-src.sh"

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  $SUDO "${APT[@]}" update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  $SUDO "${APT[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi

# The browser tests' npm packages, exactly as locked (no newer versions, no scripts run).
cd "$(dirname "$0")/../tests/web"
if [ ! -f node_modules/.package-lock.json ] || ! cmp -s package-lock.json .installed-lock.json; then
  echo "Installing the browser tests' npm packages (tests/web/package-lock.json)"
  npm ci --ignore-scripts --no-audit --no-fund --loglevel=error
  cp package-lock.json .installed-lock.json
fi
