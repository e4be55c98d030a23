#!/usr/bin/env bash
# The SQLite sources the game compiles into its store, native and web alike: Debian's source
# package, its amalgamation (sqlite3.c, sqlite3.h, made with tclsh) and the recovery extension
# (sqlite3recover.c/.h, dbdata.c, with sqlite3ext.h) that salvages a damaged settings file, copied into DIR.
# Debian's libsqlite3 has no sqlite_dbpage table, which the recovery reads pages through, so the
# library is built here with it. Run by CMake at configure time; skipped when DIR is complete.
# Usage: scripts/sqlite-source.sh DIR
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
files=(sqlite3.c sqlite3.h sqlite3ext.h sqlite3recover.c sqlite3recover.h dbdata.c)
complete=1
for f in "${files[@]}"; do [ -f "$dir/$f" ] || complete=0; done
if [ $complete -eq 1 ]; then exit 0; fi
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
. scripts/debian-source.sh
fetch_source sqlite3 "$dir/src"
if ! command -v tclsh > /dev/null; then
  echo "sqlite-source: tclsh is needed to make SQLite's amalgamation (scripts/install-deps.sh installs tcl)" >&2
  exit 1
fi
mkdir -p "$dir/amalgamation"
(cd "$dir/amalgamation" && "$dir/src/configure" --disable-tcl > configure.log 2>&1 &&
  make sqlite3.c > make.log 2>&1) || {
  echo "sqlite-source: making the amalgamation failed; see $dir/amalgamation/*.log" >&2
  exit 1
}
cp "$dir/amalgamation/sqlite3.c" "$dir/amalgamation/sqlite3.h" "$dir/src/src/sqlite3ext.h" "$dir/"
cp "$dir/src/ext/recover/sqlite3recover.c" "$dir/src/ext/recover/sqlite3recover.h" \
  "$dir/src/ext/recover/dbdata.c" "$dir/"
