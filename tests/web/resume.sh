#!/usr/bin/env bash
# The campaign goes on where the player left it, in the desktop program and in its WebAssembly
# build under node alike: two levels won by the bot, then a new start on the same data folder opens
# the third level; a shorter build list on that folder opens its last one.
# Usage: resume.sh NATIVE_BINARY WASM_JS
set -euo pipefail
native=$1
wasm=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Three small levels any bot wins: seven soldiers in a line ahead of the hole.
python3 - "$work" <<'PY'
import json, os, sys
work = sys.argv[1]
units = [{"kind": "smallSoldier", "position": [0, 0, -6 + i], "rotation": 180} for i in range(7)]
level = {"name": "Line", "sceneIndex": 0,
         "tracks": {"time": {"object": "TimeUpgrade"}, "size": {"object": "SizeUpgrade"},
                    "speed": {"object": "SpeedUpgrade"}},
         "hole": {"position": [0, 0, -10]}, "boss": {"position": [0, 0, 25], "damageThreshold": 0.3},
         "units": units}
for folder, names in (("long", ["first", "second", "third"]), ("short", ["first", "second"])):
    os.makedirs(os.path.join(work, folder))
    for n in names:
        with open(os.path.join(work, folder, n + ".json"), "w") as f:
            json.dump(level, f)
    with open(os.path.join(work, folder, "buildlist.json"), "w") as f:
        json.dump({"levels": [n + ".json" for n in names]}, f)
PY

# The scene and the level label of a run's last dump.
scene_of() { tail -n 1 "$1" | python3 -c 'import json, sys; d = json.load(sys.stdin); print(d["scene"], d["labels"]["m_LevelNumText"])'; }

failed=0
for prog in native wasm; do
  run() {
    if [ "$prog" = native ]; then "$native" "$@"; else node --no-experimental-fetch "$wasm" "$@"; fi
  }
  data="$work/data-$prog"
  run --headless --levels-dir "$work/long" --bot --bot-levels 2 --data-dir "$data" > "$work/$prog.played" 2> /dev/null
  if ! grep -q '"bot: second: win' "$work/$prog.played"; then
    echo "FAIL: $prog: the bot did not win the first two levels"
    failed=$((failed + 1))
    continue
  fi
  for c in "long third 3" "short second 3"; do
    read -r list want label <<< "$c"
    run --headless --levels-dir "$work/$list" --frames 5 --data-dir "$data" > "$work/$prog.again" 2> /dev/null
    got=$(scene_of "$work/$prog.again")
    if [ "$got" = "$want $label" ]; then
      echo "ok: $prog: started again on the $list list, opens $want (level $label)"
    else
      echo "FAIL: $prog: started again on the $list list, opens '$got', not '$want $label'"
      failed=$((failed + 1))
    fi
  done
done
echo "resume: $failed failed"
[ "$failed" -eq 0 ]
