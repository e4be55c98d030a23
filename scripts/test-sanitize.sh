#!/usr/bin/env bash
# `make test-sanitize`: the whole suite and whole runs of the game (the bot on every level, a
# campaign with upgrades, a screenshot) under AddressSanitizer and UndefinedBehaviorSanitizer,
# from the build folder given; fails on any report.
set -euo pipefail
build="$1"
jobs="${2:-2}"
SAN_LOGS="$(cd "$build" && pwd)/sanitizer-logs"
rm -rf "$SAN_LOGS"
mkdir -p "$SAN_LOGS"
# shellcheck source=scripts/sanitizer-env.sh
source "$(dirname "$0")/sanitizer-env.sh"
bin="$build/app/sinkhole"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
run() {
  if ! "$@" > "$work/out" 2> "$work/err"; then
    echo "FAILED: $*"
    tail -n 20 "$work/err"
    failed=1
  fi
}

# Tests labelled slow (the shipped campaign's whole balance run against its bands) judge the
# levels, not the code: the balance tests that stay check the same code on small lists.
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 1200 -LE slow) || failed=1

levels=$(grep -c '\.json"' content/levels/buildlist.json)
for n in $(seq 1 "$levels"); do run "$bin" --headless --bot --level "$n" --seed 1; done
run "$bin" --headless --bot --bot-levels 12 --bot-upgrades --data-dir "$work/campaign"
run "$bin" --screenshot "$work/shot.png" --frames 30 --level 1 --data-dir "$work/shot"
[ -s "$work/shot.png" ] || { echo "FAILED: the screenshot run wrote no picture"; failed=1; }
# Replays: a recorded bot campaign played back, and replays the reader must refuse with exit 2
# (a start level and a level index at the edge of int, a start level past the build list).
refused() {
  local code=0
  "$bin" --headless --replay "$1" > "$work/out" 2> "$work/err" || code=$?
  if [ "$code" -ne 2 ]; then
    echo "FAILED: $1 exited $code, not 2"
    tail -n 20 "$work/err"
    failed=1
  fi
}
run "$bin" --headless --bot --bot-levels 3 --bot-upgrades --record "$work/bot.replay"
run "$bin" --headless --replay "$work/bot.replay"
header=$(sed -n '2,4p' "$work/bot.replay")
for start in "start-scene 2147483647 x" "start-scene 999 level999"; do
  printf 'sinkhole-replay 1\n%s\n%s\nframes 0\nend\n' "$header" "$start" > "$work/start.replay"
  refused "$work/start.replay"
done
printf 'sinkhole-replay 1\n%s\nlevel 2147483647 abc x.json\nstart-scene 0 level01\nframes 0\nend\n' "$header" \
  > "$work/index.replay"
refused "$work/index.replay"
echo "end-to-end runs: the bot on $levels levels, a 12-level campaign with upgrades, a screenshot, replays"

bash "$(dirname "$0")/check-sanitizer-logs.sh" "$SAN_LOGS" || failed=1
if [ "$failed" -ne 0 ]; then
  echo "test-sanitize: FAILED"
  exit 1
fi
echo "test-sanitize: no sanitizer report"
