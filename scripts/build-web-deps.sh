#!/usr/bin/env bash
# Builds the C/C++ libraries of the web build for WebAssembly from Debian's source packages
# (Bullet, SQLite, GoogleTest) into BUILD/deps, once: each step is skipped when its result exists.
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

# One Debian source package into $SRC/<name>, fetched once.
fetch() {
  local pkg=$1 dir=$SRC/$1
  if [ -d "$dir" ]; then return; fi
  local tmp
  tmp=$(mktemp -d "$SRC/.fetch-$pkg.XXXXXX")
  (cd "$tmp" && apt-get source -qq "$pkg" > /dev/null)
  local unpacked
  unpacked=$(find "$tmp" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  if [ -z "$unpacked" ]; then
    echo "build-web-deps: apt-get source $pkg unpacked nothing (is a deb-src entry there? scripts/install-web-deps.sh adds one)" >&2
    exit 1
  fi
  mv "$unpacked" "$dir"
  rm -rf "$tmp"
}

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

# SQLite: the amalgamation made by Debian's tree (needs tcl), compiled single-threaded.
if [ ! -f "$PREFIX/lib/libsqlite3.a" ]; then
  fetch sqlite3
  echo "web deps: SQLite"
  mkdir -p "$BUILD/sqlite-build"
  if [ ! -f "$BUILD/sqlite-build/sqlite3.c" ]; then
    (cd "$BUILD/sqlite-build" && "$SRC/sqlite3/configure" --disable-tcl > configure.log 2>&1 &&
      make sqlite3.c > make.log 2>&1)
  fi
  emcc -O2 -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -c "$BUILD/sqlite-build/sqlite3.c" \
    -o "$BUILD/sqlite-build/sqlite3.o"
  emar rcs "$PREFIX/lib/libsqlite3.a" "$BUILD/sqlite-build/sqlite3.o"
  cp "$BUILD/sqlite-build/sqlite3.h" "$PREFIX/include/"
fi

# GoogleTest from the sources Debian's libgtest-dev ships, for the test folders run under node.
if [ ! -f "$PREFIX/lib/libgtest.a" ]; then
  echo "web deps: GoogleTest"
  emcmake cmake -S /usr/src/googletest -B "$BUILD/gtest-build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS="-fexceptions" -Dgtest_disable_pthreads=ON -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    > "$BUILD/gtest-configure.log" 2>&1
  cmake --build "$BUILD/gtest-build" -j "$JOBS" > "$BUILD/gtest-build.log" 2>&1
  cmake --install "$BUILD/gtest-build" > /dev/null
fi
echo "web deps: ready in $PREFIX"
