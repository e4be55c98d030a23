#!/usr/bin/env python3
"""Writes the level files of the build list. Layouts are made from a few formations with a
fixed seed per level, so a change here is reviewed as a diff of the JSON files it writes.
Run from anywhere: python3 content/levels/make_levels.py, then check the files with
`build/app/sinkhole --check-level content/levels/*.json`: the game's checker is the authority on
the rules (the clearances below only keep the generator inside them)."""
import json
import math
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
TRACKS = {
    "time": {"object": "TimeUpgrade", "basePrice": 100, "multiplier": 1.12, "maxLevel": -1},
    "size": {"object": "SizeUpgrade", "basePrice": 100, "multiplier": 1.12, "maxLevel": -1},
    "speed": {"object": "SpeedUpgrade", "basePrice": 100, "multiplier": 1.12, "maxLevel": -1},
}
HOLE_START = [0, 0, -10]
X_LIMIT, Z_MIN, Z_MAX = 18.0, -36.0, 22.0
# Nothing may stand this close to the hole's start (centre to centre, plus the unit's footprint):
# the hole swallows from the first frame, and upgrades make it bigger on the menu.
HOLE_CLEAR = 3.0
# Footprint radius of each kind: units placed closer than the sum would start inside each other.
RADIUS = {"smallSoldier": 0.3, "bigSoldier": 0.45, "jeep": 1.4, "tank": 1.8, "gold": 0.6}


def r2(v):
    return round(v, 2)


class Field:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.units = []

    def clear(self, kind, x, z):
        return all(math.hypot(x - u["position"][0], z - u["position"][2]) >= RADIUS[kind] + RADIUS[u["kind"]]
                   for u in self.units)

    def near_hole(self, kind, x, z):
        return math.hypot(x - HOLE_START[0], z - HOLE_START[2]) < HOLE_CLEAR + RADIUS[kind] + 0.5

    def add(self, kind, x, z, yaw=180, **extra):
        x = max(-X_LIMIT, min(X_LIMIT, x))
        z = max(Z_MIN, min(Z_MAX, z))
        if self.near_hole(kind, x, z):
            return  # formations keep the hole's start clear
        if not self.clear(kind, x, z):
            raise ValueError(f"{kind} at ({x:.2f}, {z:.2f}) overlaps another unit")
        u = {"kind": kind, "position": [r2(x), 0, r2(z)], "rotation": yaw}
        u.update(extra)
        self.units.append(u)

    def squad(self, cx, cz, rows, cols, kind="smallSoldier", spacing=1.4, yaw=180):
        for i in range(rows):
            for j in range(cols):
                x = cx + (j - (cols - 1) / 2) * spacing + self.rng.uniform(-0.2, 0.2)
                z = cz + (i - (rows - 1) / 2) * spacing + self.rng.uniform(-0.2, 0.2)
                self.add(kind, x, z, yaw + self.rng.choice([0, 0, 10, -10]))

    def ring(self, cx, cz, radius, n, kind="smallSoldier"):
        for i in range(n):
            a = 2 * math.pi * i / n
            self.add(kind, cx + radius * math.cos(a), cz + radius * math.sin(a),
                     int(math.degrees(-a)) % 360)

    def scatter(self, n, kind, x0=-16, x1=16, z0=-32, z1=18):
        placed = 0
        while placed < n:
            x, z = self.rng.uniform(x0, x1), self.rng.uniform(z0, z1)
            if self.clear(kind, x, z) and not self.near_hole(kind, x, z):
                self.add(kind, x, z, self.rng.randint(0, 359))
                placed += 1

    def jeep(self, x, z, riders=2, big=False):
        kinds = ["bigSoldier" if big else "smallSoldier"] * riders
        self.add("jeep", x, z, 180, riders=[{"kind": k} for k in kinds])

    def tank(self, x, z):
        self.add("tank", x, z, 180)


def ground_to(boss_z):
    # The field starts behind the hole's fight position and runs a few units past the boss.
    far = max(40, boss_z + 6)
    return {"center": [0, 0, (far - 40) / 2], "size": [40, far + 40], "walls": True}


def level(name, scene_index, field, threshold, bonus=False, props=None, rewards=None, hole_speed=20,
          boss_z=25):
    return {
        "name": name,
        "sceneIndex": scene_index,
        "bonus": bonus,
        "rewards": rewards or {"small": 10, "big": 30, "vehicle": 500},
        "tracks": TRACKS,
        "hole": {"position": HOLE_START, "moveSpeed": hole_speed},
        "boss": {"position": [0, 0, boss_z], "damageThreshold": threshold},
        "ground": ground_to(boss_z),
        "units": field.units,
        "props": props or [],
    }


def default_props(boss_z=25):
    # Trees behind the hole, rocks and a crate beside the boss's path, barriers behind the boss.
    return [
        {"kind": "PropTree", "position": [-17, 0, -34]},
        {"kind": "PropTree", "position": [17, 0, -34]},
        {"kind": "PropRock", "position": [-17, 0, boss_z + 5], "scale": [1.5, 1, 1.5]},
        {"kind": "PropCrate", "position": [17, 0, boss_z + 3]},
        {"kind": "PropBarrier", "position": [-6, 0, boss_z + 5]},
        {"kind": "PropBarrier", "position": [6, 0, boss_z + 5]},
    ]


def level01():
    # The first fight: two platoons by the hole, heavier troops further out.
    f = Field(1)
    f.squad(-5, -5, 3, 4)
    f.squad(5, -5, 3, 4)
    f.squad(0, -17, 2, 6)
    f.squad(-10, -14, 2, 3, "bigSoldier", 2.0)
    f.squad(10, -14, 2, 3, "bigSoldier", 2.0)
    f.squad(0, 3, 1, 4, "bigSoldier", 2.2)
    for x, z in [(-12, -3), (12, -3)]:
        f.jeep(x, z)
    f.tank(-8, 9)
    f.tank(8, 9)
    for x, z in [(-14, 14), (14, 14), (-3, 14), (3, 14)]:
        f.add("gold", x, z, 0)
    return level("Level 1", 0, f, 0.32, boss_z=39, props=default_props(39))


def level02():
    f = Field(2)
    for radius, n in [(5, 10), (9, 16), (13, 22)]:
        f.ring(0, -10, radius, n, "gold")
    return level("Gold Rush", 1, f, 1.0, bonus=True)


def level03():
    # Two platoons at a crossroads, a jeep patrol on each road.
    f = Field(3)
    f.squad(-6, -4, 3, 4)
    f.squad(6, -16, 3, 4)
    f.squad(0, 6, 2, 3, "bigSoldier", 2.0)
    for x, z in [(-13, -20), (13, 0), (0, -28)]:
        f.jeep(x, z)
    f.tank(-10, 12)
    for x, z in [(-15, 16), (15, 16)]:
        f.add("gold", x, z, 0)
    return level("Crossroads", 2, f, 0.35, boss_z=32, props=default_props(32))


def level04():
    # A convoy down the middle with escorts along both sides.
    f = Field(4)
    for i, z in enumerate((-26, -18, 6, 14)):
        f.jeep(0, z, riders=3 if i % 2 else 2, big=i % 2 == 1)
    f.tank(-7, -3)
    f.tank(7, -3)
    for side in (-1, 1):
        f.squad(side * 6, -22, 4, 2)
        f.squad(side * 6, -10, 3, 2, "bigSoldier", 1.8)
        f.squad(side * 6, 10, 4, 2)
    return level("Convoy", 3, f, 0.4, boss_z=29, props=default_props(29))


def level05():
    # Bonus: the vault, gold piled in blocks and a spiral.
    f = Field(5)
    for cx, cz in [(-9, -22), (9, -22), (-9, 4), (9, 4)]:
        f.squad(cx, cz, 3, 3, "gold", 1.7)
    for i in range(54):
        a = i * 0.42
        rad = 2.5 + i * 0.22
        x, z = rad * math.cos(a), -9 + rad * math.sin(a)
        if abs(x) <= X_LIMIT and Z_MIN <= z <= Z_MAX and f.clear("gold", x, z) and not f.near_hole("gold", x, z):
            f.add("gold", x, z, (i * 37) % 360)
    return level("Gold Vault", 4, f, 1.0, bonus=True)


def level06():
    # A line of tanks behind two ranks of infantry.
    f = Field(6)
    for x in (-12, 0, 12):
        f.tank(x, 2)
    f.squad(0, -4, 2, 10, "bigSoldier", 1.6)
    f.squad(0, 10, 2, 12, spacing=1.3)
    f.squad(-10, -22, 3, 4)
    f.squad(10, -22, 3, 4)
    for x in (-14, 14):
        f.jeep(x, -12, riders=3)
    for x, z in [(-16, 18), (16, 18)]:
        f.add("gold", x, z, 0)
    return level("Tank Line", 5, f, 0.4, boss_z=33, props=default_props(33))


def level07():
    # A camp: rings of soldiers around three centres.
    f = Field(7)
    f.ring(0, -10, 5.5, 12, "bigSoldier")
    for cx, cz in [(-10, -22), (10, -22), (0, 6)]:
        f.ring(cx, cz, 2.4, 6)
        f.ring(cx, cz, 4.4, 12)
        f.tank(cx, cz)
    for x, z in [(-15, -4), (15, -4)]:
        f.jeep(x, z, riders=1)
    return level("Camp", 6, f, 0.4, boss_z=33, props=default_props(33))


def level08():
    # A fortress: walls of big soldiers around the hole, tanks at the corners, a garrison inside.
    f = Field(8)
    for x in range(-8, 9, 2):
        f.add("bigSoldier", x, -17, 180)
        f.add("bigSoldier", x, -3, 180)
    for z in range(-15, -4, 2):
        f.add("bigSoldier", -8, z, 90)
        f.add("bigSoldier", 8, z, 270)
    for x, z in [(-14, -24), (14, -24)]:
        f.tank(x, z)
    f.squad(0, 8, 3, 8, spacing=1.5)
    for x in (-12, 12):
        f.jeep(x, 12, riders=1)
    return level("Fortress", 7, f, 0.45, boss_z=23, props=default_props(23))


def level09():
    # Blitz: columns pushing forward, armour by the hole.
    f = Field(9)
    for x in (-14, 14):
        f.squad(x, -10, 8, 2, spacing=1.6)
    f.tank(-5, -4)
    f.tank(5, -4)
    f.squad(0, -16, 2, 6, "bigSoldier", 1.7)
    for x in (-8, 8):
        f.jeep(x, -12, riders=3, big=True)
    f.squad(0, 14, 1, 8, spacing=1.4)
    return level("Blitz", 8, f, 0.45, boss_z=24, props=default_props(24))


def level10():
    # The siege: the whole army on the field, its armour round the hole.
    f = Field(10)
    for x in (-9, 9):
        f.tank(x, -10)
    f.jeep(0, -2, riders=3, big=True)
    f.ring(0, -10, 5, 16, "bigSoldier")
    for cx in (-11, 0, 11):
        f.squad(cx, -28, 2, 4, spacing=1.4)
    f.squad(0, 8, 2, 10, spacing=1.25)
    f.squad(0, 18, 1, 10, spacing=1.6)
    for x in (-15, 15):
        f.jeep(x, 14, riders=0)
    return level("Siege", 9, f, 0.45, boss_z=33, props=default_props(33))


LEVELS = {
    "level01.json": level01,
    "level02.json": level02,
    "level03.json": level03,
    "level04.json": level04,
    "level05.json": level05,
    "level06.json": level06,
    "level07.json": level07,
    "level08.json": level08,
    "level09.json": level09,
    "level10.json": level10,
}


def dump(d):
    out = ["{"]
    keys = list(d)
    for i, k in enumerate(keys):
        v, comma = d[k], "," if i < len(keys) - 1 else ""
        if k in ("units", "props") and v:
            out.append(f'  "{k}": [')
            out += ["    " + json.dumps(u, separators=(", ", ": ")) + ("," if j < len(v) - 1 else "")
                    for j, u in enumerate(v)]
            out.append(f"  ]{comma}")
        elif k == "tracks":
            out.append(f'  "{k}": {{')
            tk = list(v)
            out += [f'    "{t}": ' + json.dumps(v[t], separators=(", ", ": ")) + ("," if j < len(tk) - 1 else "")
                    for j, t in enumerate(tk)]
            out.append(f"  }}{comma}")
        else:
            out.append(f'  "{k}": ' + json.dumps(v, separators=(", ", ": ")) + comma)
    out.append("}")
    return "\n".join(out) + "\n"


def main():
    for name, make in LEVELS.items():
        with open(os.path.join(HERE, name), "w") as fh:
            fh.write(dump(make()))
    with open(os.path.join(HERE, "buildlist.json"), "w") as fh:
        fh.write(json.dumps({"levels": list(LEVELS)}, indent=2) + "\n")


if __name__ == "__main__":
    main()
