#!/usr/bin/env bash
# Builds the C/C++ libraries of the web build for WebAssembly from Debian's source packages
# (Bullet, GoogleTest; SQLite's sources for CMake) into BUILD/deps, once: each step is skipped when its result exists.
# glm, nlohmann-json and stb are header-only and copied from Debian's -dev packages; OpenAL and
# IDBFS come with emscripten. Usage: scripts/build-web-deps.sh [BUILD] (default build-web).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${1:-build-web}
mkdir -p "$BUILD"
BUILD=$(cd "$BUILD" && pwd)
JOBS=${JOBS:-4}
SRC=$BUILD/src
PREFIX=$BUILD/deps
mkdir -p "$SRC" "$PREFIX/include" "$PREFIX/lib"
export NODE_PATH=/usr/share/nodejs
export EM_CACHE_QUIET=1

. scripts/debian-source.sh
fetch() { fetch_source "$1" "$SRC/$1"; }

# Header-only libraries: the same versions as the native build.
for d in glm nlohmann; do
  if [ ! -e "$PREFIX/include/$d" ]; then cp -r "/usr/include/$d" "$PREFIX/include/$d"; fi
done
if [ ! -e "$PREFIX/include/stb" ]; then
  mkdir -p "$PREFIX/include/stb"
  cp /usr/include/stb/stb_truetype.h /usr/include/stb/stb_image_write.h "$PREFIX/include/stb/"
fi

# Bullet: the three libraries the game uses, in float precision like Debian's.
if [ ! -f "$PREFIX/lib/libLinearMath.a" ]; then
  fetch bullet
  echo "web deps: Bullet"
  emcmake cmake -S "$SRC/bullet" -B "$BUILD/bullet-build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DUSE_DOUBLE_PRECISION=OFF -DBUILD_CPU_DEMOS=OFF \
    -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_BULLET2_DEMOS=OFF -DBUILD_EXTRAS=OFF -DBUILD_BULLET3=OFF \
    -DBUILD_PYBULLET=OFF -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF -DBUILD_UNIT_TESTS=OFF \
    -DBUILD_SHARED_LIBS=OFF -DINSTALL_LIBS=ON > "$BUILD/bullet-configure.log" 2>&1
  cmake --build "$BUILD/bullet-build" -j "$JOBS" --target BulletDynamics BulletCollision LinearMath \
    > "$BUILD/bullet-build.log" 2>&1
  mkdir -p "$PREFIX/include/bullet"
  (cd "$SRC/bullet/src" && find . -name '*.h' -exec cp --parents {} "$PREFIX/include/bullet/" \;)
  for l in BulletDynamics BulletCollision LinearMath; do
    cp "$(find "$BUILD/bullet-build" -name "lib$l.a" | head -n 1)" "$PREFIX/lib/"
  done
fi

# SQLite with its recovery extension: sources only; CMake compiles them (cmake/Sqlite.cmake),
# the same way for both builds.
bash scripts/sqlite-source.sh "$BUILD/sqlite"

# GoogleTest from the sources Debian's libgtest-dev ships, for the test folders run under node,
# with the exceptions the rest of the web build uses (cmake/WebDeps.cmake): built again when a
# build of another kind is found.
GTEST_FLAGS="-fwasm-exceptions"
if [ ! -f "$PREFIX/lib/libgtest.a" ] || [ "$(cat "$PREFIX/lib/gtest.flags" 2>/dev/null)" != "$GTEST_FLAGS" ]; then
  echo "web deps: GoogleTest"
  rm -rf "$BUILD/gtest-build"
  emcmake cmake -S /usr/src/googletest -B "$BUILD/gtest-build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS="$GTEST_FLAGS" -Dgtest_disable_pthreads=ON -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    > "$BUILD/gtest-configure.log" 2>&1
  cmake --build "$BUILD/gtest-build" -j "$JOBS" > "$BUILD/gtest-build.log" 2>&1
  cmake --install "$BUILD/gtest-build" > /dev/null
  echo "$GTEST_FLAGS" > "$PREFIX/lib/gtest.flags"
fi
echo "web deps: ready in $PREFIX"
