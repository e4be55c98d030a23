#!/usr/bin/env bash
# Adds a deb-src twin of Debian's own apt entry, so that `apt-get source` can fetch the libraries
# the game builds from Debian's sources (SQLite with its recovery extension, and the web build's
# libraries); does nothing when a deb-src entry exists. Runs `apt-get update` after adding one.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
if grep -rqsE '^[[:space:]]*(Types:.*deb-src|deb-src[[:space:]])' /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null; then
  exit 0
fi
src=""
for f in /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list.d/*.sources; do
  if [ -f "$f" ] && grep -q 'debian' "$f"; then src="$f"; break; fi
done
if [ -n "$src" ]; then
  echo "Adding deb-src entries beside $src"
  sed -E 's/^Types:.*/Types: deb-src/' "$src" | $SUDO tee /etc/apt/sources.list.d/sinkhole-deb-src.sources > /dev/null
elif [ -f /etc/apt/sources.list ]; then
  echo "Adding deb-src lines beside /etc/apt/sources.list"
  grep -E '^deb[[:space:]]' /etc/apt/sources.list | sed -E 's/^deb /deb-src /' |
    $SUDO tee /etc/apt/sources.list.d/sinkhole-deb-src.list > /dev/null
else
  echo "add-deb-src: no Debian apt source found to copy as deb-src" >&2
  exit 1
fi
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
