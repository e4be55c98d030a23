#!/usr/bin/env python3
"""Writes the level files of the build list. Layouts are made from a few formations with a
fixed seed per level, so a change here is reviewed as a diff of the JSON files it writes.
Run from anywhere: python3 content/levels/make_levels.py"""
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
GROUND = {"center": [0, 0, 0], "size": [40, 80], "walls": True}
HOLE_START = [0, 0, -10]
BOSS = [0, 0, 25]
X_LIMIT, Z_MIN, Z_MAX = 18.0, -36.0, 22.0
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

    def add(self, kind, x, z, yaw=180, **extra):
        x = max(-X_LIMIT, min(X_LIMIT, x))
        z = max(Z_MIN, min(Z_MAX, z))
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
            if self.clear(kind, x, z):
                self.add(kind, x, z, self.rng.randint(0, 359))
                placed += 1

    def jeep(self, x, z, riders=2, big=False):
        kinds = ["bigSoldier" if big else "smallSoldier"] * riders
        self.add("jeep", x, z, 180, riders=[{"kind": k} for k in kinds])

    def tank(self, x, z):
        self.add("tank", x, z, 180)


def level(name, scene_index, field, threshold, bonus=False, props=None, rewards=None, hole_speed=20):
    return {
        "name": name,
        "sceneIndex": scene_index,
        "bonus": bonus,
        "rewards": rewards or {"small": 10, "big": 30, "vehicle": 500},
        "tracks": TRACKS,
        "hole": {"position": HOLE_START, "moveSpeed": hole_speed},
        "boss": {"position": BOSS, "damageThreshold": threshold},
        "ground": GROUND,
        "units": field.units,
        "props": props or [],
    }


def default_props():
    return [
        {"kind": "PropTree", "position": [-17, 0, -34]},
        {"kind": "PropTree", "position": [17, 0, -34]},
        {"kind": "PropRock", "position": [-17, 0, 30], "scale": [1.5, 1, 1.5]},
        {"kind": "PropCrate", "position": [17, 0, 28]},
        {"kind": "PropBarrier", "position": [-6, 0, 32]},
        {"kind": "PropBarrier", "position": [6, 0, 32]},
    ]


def level01():
    f = Field(1)
    f.squad(-5, -5, 3, 4)
    f.squad(5, -5, 3, 4)
    f.squad(0, -17, 2, 6)
    f.squad(-10, -16, 2, 3, "bigSoldier", 2.0)
    f.squad(10, -16, 2, 3, "bigSoldier", 2.0)
    f.squad(0, 3, 1, 4, "bigSoldier", 2.2)
    for x, z in [(-12, -2), (12, -2), (-13, -26), (13, -26)]:
        f.jeep(x, z)
    for x, z in [(-7, 8), (7, 8)]:
        f.tank(x, z)
    f.scatter(10, "gold", -15, 15, -30, 10)
    return level("Level 1", 0, f, 0.3, props=default_props())


def level02():
    f = Field(2)
    for radius, n in [(4, 8), (8, 14), (12, 20)]:
        f.ring(0, -10, radius, n, "gold")
    return level("Gold Rush", 1, f, 1.0, bonus=True)


LEVELS = {"level01.json": level01, "level02.json": level02}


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
