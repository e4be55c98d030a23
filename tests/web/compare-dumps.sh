#!/usr/bin/env bash
# Runs the desktop program and its WebAssembly build under node on the same runs and fails when
# any dump differs by one byte: levels, a played script, and the bot's campaign with upgrades
# (with settings stored in SQLite); their logs must match too. Usage: compare-dumps.sh NATIVE_BINARY WASM_JS
set -euo pipefail
native=$1
wasm=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
node_run() { node --no-experimental-fetch "$wasm" "$@"; }

runs=(
  "--headless --level 1 --frames 600"
  "--headless --level 4 --seed 3 --frames 900"
  "--headless --level 10 --frames 600"
  "--headless --level 2 --script $here/play.script"
  "--headless --level 7 --seed 11 --script $here/play.script"
  "--headless --bot --bot-levels 12 --bot-upgrades --data-dir DATA"
)
failed=0
n=0
for r in "${runs[@]}"; do
  n=$((n + 1))
  rm -rf "$work/native-data" "$work/wasm-data"
  # shellcheck disable=SC2086
  "$native" ${r//DATA/$work/native-data} > "$work/native.$n" 2> "$work/native.err.$n" || echo "exit $?" >> "$work/native.$n"
  # shellcheck disable=SC2086
  node_run ${r//DATA/$work/wasm-data} > "$work/wasm.$n" 2> "$work/wasm.err.$n" || echo "exit $?" >> "$work/wasm.$n"
  lines=$(wc -l < "$work/native.$n")
  if [ "$lines" -eq 0 ]; then
    echo "FAIL: $r: the desktop program printed nothing ($(head -c 300 "$work/native.err.$n"))"
    failed=$((failed + 1))
  elif cmp -s "$work/native.$n" "$work/wasm.$n" && cmp -s "$work/native.err.$n" "$work/wasm.err.$n"; then
    echo "ok: $r ($lines dump lines, $(wc -c < "$work/native.$n") bytes and $(wc -l < "$work/native.err.$n") log lines identical)"
  else
    echo "FAIL: $r: the dumps differ"
    diff <(tr ',' '\n' < "$work/native.$n") <(tr ',' '\n' < "$work/wasm.$n") | head -20
    diff "$work/native.err.$n" "$work/wasm.err.$n" | head -10
    failed=$((failed + 1))
  fi
done
echo "dumps: $((n - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
