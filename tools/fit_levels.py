#!/usr/bin/env python3
"""Refits the campaign's per-level knobs to the balance report's player models.

    python3 tools/fit_levels.py [--rounds N] [--seeds N] [--binary build/app/sinkhole] [--write]

Each round writes the campaign of content/levels/make_levels.py (with the knobs fitted so far)
to a scratch folder, plays it with `sinkhole --headless --balance`, and nudges three tables of
make_levels.py level by level:

- THRESHOLDS: where the plain bot ("cheapest") wins its first try and the size and casual players
  get through in two or three, the threshold rises towards the plain bot's first-try share (by
  at most 0.04 a round). Where the size player needs more than three tries, the casual player
  more than four, the plain bot more than three, or any of them loses six, it falls to what they
  reach (by at most 0.08 a round). On the size and time levels it goes, where it can, between
  what a player without upgrades brings and what three levels of that track bring, in 60% of
  the seeds. It stays within 0.2 .. 0.9.
- BOSS_EXTRA: the boss's extra distance, so that the release to the end screen (the worst median
  of the plain and casual players) stays between 10.3 and 11.6 s. A boss brought nearer may
  walk too little in a close win: FightWalkTest says so.
- REWARDS: a fight level whose money after a loss buys fewer than two upgrades (median, plain
  and size players) pays one more for a small soldier; more than four, one less.

The campaign is chaotic in these knobs: a change to one level moves the money, and so the
upgrades and the seeds' draws, of every later one. The tool prints each round's band count and keeps
the tables of the round that played best (the fewest checks out of band), which --write puts
into make_levels.py; without it they are only printed. Check the result with `make balance`. Rounds take about 25 s each on 15 cores.
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import types

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LEVELS = os.path.join(ROOT, "content", "levels")
MAKE_LEVELS = os.path.join(LEVELS, "make_levels.py")

SIZE_LEVELS = {4, 12, 17, 19, 27, 29, 39, 46, 52}
TIME_LEVELS = {9, 18, 27, 36, 44, 53, 58}
T_MIN, T_MAX = 0.2, 0.9
RAISE_MARGIN, RAISE_STEP, LOWER_STEP = 0.04, 0.04, 0.08
RELEASE_LOW, RELEASE_HIGH, RELEASE_AIM = 10.3, 11.6, 10.8


def load_generator():
    module = types.ModuleType("make_levels")
    module.__file__ = MAKE_LEVELS
    with open(MAKE_LEVELS) as f:
        exec(compile(f.read(), MAKE_LEVELS, "exec"), module.__dict__)
    return module


def play(gen, knobs, binary, seeds, scratch):
    """Writes the campaign with `knobs` and plays it; returns (balance.json, bands line)."""
    gen.THRESHOLDS.clear(); gen.THRESHOLDS.update(knobs["T"])
    gen.BOSS_EXTRA.clear(); gen.BOSS_EXTRA.update(knobs["B"])
    gen.REWARDS.clear(); gen.REWARDS.update(knobs["R"])
    levels, out = os.path.join(scratch, "levels"), os.path.join(scratch, "balance")
    gen.main([None, levels])
    with open(os.path.join(LEVELS, "targets.json")) as src, open(os.path.join(levels, "targets.json"), "w") as dst:
        dst.write(src.read())
    run = subprocess.run([binary, "--headless", "--balance", out, "--levels-dir", levels,
                          "--balance-seeds", str(seeds)], capture_output=True, text=True)
    if run.returncode > 1 or not os.path.exists(os.path.join(out, "balance.json")):
        sys.exit(f"fit_levels: the balance run failed ({run.returncode}): {run.stderr[-2000:]}")
    bands = next((line for line in run.stderr.splitlines() if line.startswith("bands:")), "bands: ?")
    with open(os.path.join(out, "balance.json")) as f:
        data = json.load(f)
    data["_campaigns"] = []
    folder = os.path.join(out, "campaigns")
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name)) as f:
            data["_campaigns"].append(json.load(f))
    return data, bands


def nudge(gen, knobs, data):
    """The next round's knobs from one run, and a list of what changed."""
    tries, thresholds = {}, {}
    stalled_best = {}
    for c in data["_campaigns"]:
        for a in c["attempts"]:
            if a["bonus"]:
                continue
            n = a["level"] + 1
            thresholds[n] = a["threshold"]
            tries.setdefault((c["model"], n), {}).setdefault(c["seed"], []).append(a["share"])
        # A player who never buys is meant to stop, and the sloppy one is no band's.
        if not c["finished"] and c["attempts"] and c["model"] in ("cheapest", "size", "casual"):
            n = c["attempts"][-1]["level"] + 1
            best = max(a["share"] for a in c["attempts"] if a["level"] + 1 == n)
            stalled_best[n] = min(stalled_best.get(n, 1.0), best)
    experiments = {}
    for e in data["experiments"]:
        experiments.setdefault((e["level"] + 1, e["track"]), {})[e["seed"]] = e["share"]
    rows = {(r["model"], int(r["scene"][5:7])): r for r in data["rows"]}

    def reach(model, n, k):
        v = [max(s[:k]) for s in tries.get((model, n), {}).values()]
        return statistics.median(v) if v else None

    def median_tries(model, n):
        v = sorted(len(s) for s in tries.get((model, n), {}).values())
        return v[len(v) // 2] if v else 0

    def turn_window(n, track, want):
        # The threshold that turns a loss of `none` into a win with three levels of `track` in
        # the most seeds (at least 60% of them), nearest `want`.
        none, preset = experiments.get((n, "none"), {}), experiments.get((n, track), {})
        best = None
        for i in range(200, 975, 5):
            t = i / 1000
            turned = sum(1 for s in none if s in preset and none[s] < t <= preset[s])
            key = (turned, -abs(t - want))
            if best is None or key > best[0]:
                best = (key, t)
        need = -(-6 * len(none) // 10)
        return best[1] if best and best[0][0] >= need else None

    new = {"T": dict(knobs["T"]), "B": dict(knobs["B"]), "R": dict(knobs["R"])}
    log = []
    for n in sorted(thresholds):
        if n < 3:
            continue  # the first two fights are nobody's loss
        t = thresholds[n]
        firsts = [s[0] for s in tries.get(("cheapest", n), {}).values()]
        if not firsts:
            continue
        stalled = n in stalled_best
        hard = (median_tries("size", n) > 3 or median_tries("casual", n) > 4 or
                median_tries("cheapest", n) > 3 or stalled)
        target = t
        if hard:
            caps = [r - 0.01 for r in (reach("size", n, 3), reach("casual", n, 4), reach("cheapest", n, 2))
                    if r is not None]
            if stalled:
                caps.append(stalled_best[n] - 0.01)
            target = max(min(caps) if caps else t, t - LOWER_STEP)
        elif (median_tries("cheapest", n) == 1 and median_tries("size", n) <= 2 and
              median_tries("casual", n) <= 3):
            target = min(statistics.median(firsts) + RAISE_MARGIN, t + RAISE_STEP)
        for levels, track in ((TIME_LEVELS, "time"), (SIZE_LEVELS, "size")):
            if n in levels:
                w = turn_window(n, track, target)
                if w is not None:
                    target = w
        target = round(max(T_MIN, min(target, T_MAX)), 3)
        if abs(target - t) > 0.002:
            new["T"][n] = target
            log.append(f"threshold {n}: {t:.3f} -> {target:.3f}")
        buys = [rows[(m, n)]["lossBuysMedian"] for m in ("cheapest", "size")
                if (m, n) in rows and rows[(m, n)].get("lossBuysMedian") is not None]
        pay = new["R"].get(n, gen.FIGHT_REWARD)
        if buys and min(buys) < 2:
            new["R"][n] = pay + 1
        elif buys and min(buys) > 4 and pay > 2:
            new["R"][n] = pay - 1
        if new["R"].get(n, gen.FIGHT_REWARD) != pay:
            log.append(f"reward {n}: {pay} -> {new['R'][n]}")
    worst = {}
    for r in data["rows"]:
        if r["bonus"] or r["model"] not in ("casual", "cheapest") or r.get("releaseToEnd") is None:
            continue
        n = int(r["scene"][5:7])
        worst[n] = max(worst.get(n, 0), r["releaseToEnd"])
    for n, w in sorted(worst.items()):
        if n < 3 or RELEASE_LOW <= w <= RELEASE_HIGH:
            continue
        e = knobs["B"].get(n, 0.0)
        # The boss walks 6 units a second; a loss shows all of its walk.
        e = round(max(-6.0, min(14.0, e + (RELEASE_AIM - w) * 4.5)) * 2) / 2
        if e != knobs["B"].get(n, 0.0):
            new["B"][n] = e
            log.append(f"boss {n}: {knobs['B'].get(n, 0.0)} -> {e}")
    new["R"] = {n: r for n, r in new["R"].items() if r != gen.FIGHT_REWARD}
    new["B"] = {n: b for n, b in new["B"].items() if b != 0}
    return new, log


def table(name, values, per_line):
    items = [f"{n}: {v}" for n, v in sorted(values.items())]
    if per_line == 1:
        return f"{name} = {{\n" + "".join(f"    {i},\n" for i in items) + "}"
    lines, line = [], "   "
    for item in items:
        if len(line) + len(item) + 2 > 100:
            lines.append(line.rstrip())
            line = "   "
        line += " " + item + ","
    lines.append(line.rstrip().rstrip(","))
    return f"{name} = {{\n" + "\n".join(lines) + "\n}"


def write(knobs):
    with open(MAKE_LEVELS) as f:
        src = f.read()
    for name, values, per_line in (("THRESHOLDS", knobs["T"], 1), ("BOSS_EXTRA", knobs["B"], 0),
                                   ("REWARDS", knobs["R"], 0)):
        src, count = re.subn(name + r" = \{[^}]*\}", table(name, values, per_line).replace("\\", "\\\\"), src, count=1)
        if count != 1:
            sys.exit(f"fit_levels: {MAKE_LEVELS} has no table {name}")
    with open(MAKE_LEVELS, "w") as f:
        f.write(src)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--seeds", type=int, default=5)
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "app", "sinkhole"))
    ap.add_argument("--write", action="store_true", help="write the last round's tables into make_levels.py")
    args = ap.parse_args()
    if not os.access(args.binary, os.X_OK):
        sys.exit(f"fit_levels: no game at {args.binary} (make build first, or name it with --binary)")
    gen = load_generator()
    knobs = {"T": dict(gen.THRESHOLDS), "B": dict(gen.BOSS_EXTRA), "R": dict(gen.REWARDS)}
    best = None  # (checks in band, round, knobs) of the best round played
    with tempfile.TemporaryDirectory(prefix="sk-fit-") as scratch:
        for r in range(args.rounds):
            data, bands = play(gen, knobs, args.binary, args.seeds, os.path.join(scratch, str(r)))
            m = re.match(r"bands: (\d+) of (\d+)", bands)
            score = int(m.group(1)) - int(m.group(2)) if m else -10**6
            if best is None or score > best[0]:
                best = (score, r + 1, knobs)
            knobs, log = nudge(gen, knobs, data)
            print(f"round {r + 1}: {bands}; then {len(log)} changes" + "".join(f"\n  {line}" for line in log),
                  flush=True)
    _, round_no, knobs = best
    print(f"fit_levels: round {round_no} played best")
    if args.write:
        write(knobs)
        print(f"fit_levels: wrote its tables into {MAKE_LEVELS}; run it, then make balance")
    else:
        for name, key in (("THRESHOLDS", "T"), ("BOSS_EXTRA", "B"), ("REWARDS", "R")):
            print(table(name, knobs[key], 0))


if __name__ == "__main__":
    main()
