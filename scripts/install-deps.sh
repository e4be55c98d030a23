#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the game need, skipping those already present.
# `install-deps.sh balance` installs what the balance report's plots need instead.
set -euo pipefail

PACKAGES=(
  cmake g++ make pkg-config
  libsdl2-dev libepoxy-dev libglm-dev libbullet-dev libopenal-dev
  nlohmann-json3-dev libstb-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  libgl1-mesa-dri libegl-mesa0 libgles2
  dpkg-dev tcl
)
# SQLite is compiled from Debian's source package (with its recovery extension, see
# scripts/sqlite-source.sh): apt-get source needs dpkg-dev, a deb-src entry, and tcl for the
# amalgamation.
# `install-deps.sh sanitize`: also Debian's clang with its sanitizer and libFuzzer runtimes, and
# llvm-symbolizer for readable reports (make test-sanitize, make fuzz).
if [ "${1:-}" = "sanitize" ]; then
  PACKAGES+=(clang libclang-rt-dev llvm)
fi
if [ "${1:-}" = "balance" ]; then
  PACKAGES=(python3 python3-matplotlib)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${1:-}" != "balance" ]; then
  bash "$(dirname "$0")/add-deb-src.sh"
fi
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
