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
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# Time is the upgrade that turns a fight (two seconds more of a six-second countdown), so it is
# the dearest; size is the cheapest, so a player who buys what is cheapest grows the hole first.
TRACKS = {
    "time": {"object": "TimeUpgrade", "basePrice": 120, "multiplier": 1.12, "maxLevel": -1},
    "size": {"object": "SizeUpgrade", "basePrice": 80, "multiplier": 1.12, "maxLevel": -1},
    "speed": {"object": "SpeedUpgrade", "basePrice": 140, "multiplier": 1.12, "maxLevel": -1},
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
        return all(math.hypot(x - u["position"][0], z - u["position"][2]) >= RADIUS[kind] + RADIUS[u["kind"]] + 0.02
                   for u in self.units)

    def near_hole(self, kind, x, z):
        return math.hypot(x - HOLE_START[0], z - HOLE_START[2]) < HOLE_CLEAR + RADIUS[kind] + 0.5

    def add(self, kind, x, z, yaw=180, **extra):
        x = max(-X_LIMIT, min(X_LIMIT, x))
        z = max(Z_MIN, min(Z_MAX, z))
        if self.near_hole(kind, x, z) or not self.clear(kind, x, z):
            return False  # formations keep the hole's start clear and skip a unit that would overlap
        u = {"kind": kind, "position": [r2(x), 0, r2(z)], "rotation": yaw}
        u.update(extra)
        self.units.append(u)
        return True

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

    def decoys(self, n, r0, r1, kind="smallSoldier"):
        # Lone units round the hole's start: near, and each worth little.
        placed, tries = 0, 0
        while placed < n and tries < 2000:
            tries += 1
            a = self.rng.uniform(0, 2 * math.pi)
            r = self.rng.uniform(r0, r1)
            x, z = HOLE_START[0] + r * math.cos(a), HOLE_START[2] + r * math.sin(a)
            if abs(x) <= X_LIMIT and Z_MIN <= z <= Z_MAX and self.clear(kind, x, z) and not self.near_hole(kind, x, z):
                self.add(kind, x, z, self.rng.randint(0, 359))
                placed += 1

    def blob(self, cx, cz, n, kind="smallSoldier", spacing=1.0):
        # A crowd packed round a point, on a sunflower spiral (dense, no overlaps).
        for i in range(n):
            r = spacing * 0.62 * math.sqrt(i + 0.5)
            a = i * 2.39996
            x, z = cx + r * math.cos(a), cz + r * math.sin(a)
            if abs(x) <= X_LIMIT and Z_MIN <= z <= Z_MAX and self.clear(kind, x, z) and not self.near_hole(kind, x, z):
                self.add(kind, x, z, self.rng.randint(0, 359))

    def at(self, dist, angle):
        # A point `dist` from the hole's start, `angle` degrees from straight ahead (+z).
        a = math.radians(angle)
        return HOLE_START[0] + dist * math.sin(a), HOLE_START[2] + dist * math.cos(a)

# --- The fight: where the army stands and how far the boss must be -------------------------------

FIGHT_Z = -30.0
GROWTH_PER_EIGHT = 0.25
BOSS_CLEARANCE = 6.0


def formation_far_z(units):
    """How far the fight's formation reaches with every unit swallowed at size level 0 (the same
    layout as the game's army controller; the checker recomputes it and is the authority)."""
    n = len(units)
    infantry = sum(1 for u in units if u["kind"] in ("smallSoldier", "bigSoldier"))
    others = n - infantry
    scale = 1 + GROWTH_PER_EIGHT * (n // 8)
    length = math.sqrt(3) * scale
    h = 0.5 * length
    c = 12 if h > 3 else 10 if h > 2 else 6 if h > 1.5 else 4
    w = (c - 1) * 1.5 * 0.5
    z0 = FIGHT_Z + length + 1
    rows, rest = divmod(infantry, c)
    far = z0
    last = z0
    for i in range(rows):
        for j in range(c):
            x = 1.5 * j - w
            last = z0 + 2.3 * i + 0.15 * (0.6 * x) ** 2
            far = max(far, last)
    for k in range(rest):
        x = 1.5 * k - w
        last = z0 + 2.3 * rows + 0.25 * (0.6 * x) ** 2
        far = max(far, last)
    z_last = last if infantry else z0
    vrows, vrest = (others // 4, others % 4) if others > 3 else (1, 0)
    far = max(far, z_last + 7.5 * vrows)
    if vrest:
        far = max(far, z_last + 7.5 * (vrows + 1))
    return far


BOSS_SPEED = 6.0
MIN_WALK = 1.6  # seconds: the boss is seen walking in a won fight
MIN_WALK_MARGIN = 0.3  # ... that brings up to this share over the threshold


def boss_z_for(units):
    """As close as the rules allow, so that the fight after the release stays short, yet far
    enough that a won fight shows the boss walking: it dies at the share over the threshold of
    the way from the army's far end to its start (a crushing win ends sooner)."""
    far = formation_far_z(units)
    gap = max(BOSS_CLEARANCE + 0.5, MIN_WALK * BOSS_SPEED / (1 - MIN_WALK_MARGIN))
    return math.ceil((far + gap) * 2) / 2


def ground_to(boss_z, width=40, behind=40):
    # The field starts behind the hole's fight position and runs a few units past the boss.
    far = max(40, boss_z + 6)
    return {"center": [0, 0, (far - behind) / 2], "size": [width, far + behind], "walls": True}


# --- Settings: each chapter of the campaign has its own look ------------------------------------

THEMES = ["grass", "desert", "snow", "night"]
CHAPTER = 15  # levels per setting

PROPS = {
    # Scenery kinds of each setting: (kind, scale) at the field's edges and behind the boss.
    "grass": [("PropTree", 1.0), ("PropRock", 1.3), ("PropCrate", 1.0), ("PropBarrier", 1.0)],
    "desert": [("PropCactus", 1.0), ("PropRock", 1.5), ("PropCrate", 1.0), ("PropBarrier", 1.0)],
    "snow": [("PropTree", 1.1), ("PropIce", 1.0), ("PropRock", 1.2), ("PropBarrier", 1.0)],
    "night": [("PropLamp", 1.0), ("PropCampfire", 1.0), ("PropCrate", 1.0), ("PropBarrier", 1.0)],
}


def theme_props(theme, boss_z, rng):
    kinds = PROPS[theme]
    out = []
    # Behind the hole's start, along the side edges and behind the boss: never on the field
    # where the hole roams.
    for i, (x, z) in enumerate([(-17, -34), (17, -34), (-18.5, -20), (18.5, -20), (-18.5, 0), (18.5, 0),
                                (-17, boss_z + 5), (17, boss_z + 3), (-6, boss_z + 5), (6, boss_z + 5)]):
        kind, scale = kinds[i % len(kinds)]
        p = {"kind": kind, "position": [x, 0, r2(z)]}
        if i >= 2:
            p["rotation"] = rng.choice([0, 45, 90, 135])
        if scale != 1.0:
            p["scale"] = [scale, 1, scale]
        out.append(p)
    return out


def level(name, scene_index, field, threshold, bonus=False, rewards=None, theme="grass", boss_z=25,
          hole_speed=20, tracks=None, ground=None):
    d = {
        "name": name,
        "sceneIndex": scene_index,
        "theme": theme,
        "bonus": bonus,
        "rewards": rewards or {"small": 10, "big": 30, "vehicle": 500},
        "tracks": tracks or TRACKS,
        "hole": {"position": HOLE_START, "moveSpeed": hole_speed},
        "boss": {"position": [0, 0, boss_z], "damageThreshold": threshold},
        "ground": ground or ground_to(boss_z),
        "units": field.units,
        "props": theme_props(theme, boss_z, random.Random(scene_index * 7919)),
    }
    return d


# --- Formations of the fight levels --------------------------------------------------------------
# Each takes the field and `k`, how far into the campaign the level is (0 .. 1): later levels put
# their crowds further from the hole's start and leave more lone units near it. A strong player
# heads for the crowds; one who chases the nearest unit spends the countdown on the strays.


# Every formation keeps its strength out on the field, in knots of big soldiers and armour packed
# tight enough to be seen as one group from the hole's start, and leaves stragglers (lone small
# soldiers) round the hole: money, but little damage. A player who heads for the knots does
# better than one who chases the nearest unit.


def stragglers(f, k):
    f.decoys(int(7 + 6 * k), 4.2, 7.5 + k)


def knot_ring(f, x, z, centre="tank", n=7, r=2.6):
    if centre == "tank":
        f.tank(x, z)
    else:
        f.blob(x, z, 3, "bigSoldier", 1.1)
    f.ring(x, z, r, n, "bigSoldier")


def knot_block(f, x, z, rows=3, cols=3, spacing=1.05):
    f.squad(x, z, rows, cols, "bigSoldier", spacing)


def knot_wedge(f, x, z, rows=4):
    # An arrowhead pointing at the hole: one, two, three, four.
    for i in range(rows):
        for j in range(i + 1):
            f.add("bigSoldier", x + (j - i / 2) * 1.15, z + i * 1.05, 180)


def distance(k):
    # Within the screen's reach from the hole's start: a new player sees where to go.
    return 9.5 + 2 * k


def platoons(f, k):
    # Three platoons in blocks spread round the hole, a light squad in front of it.
    start = f.rng.uniform(-20, 20)
    for i in range(3):
        x, z = f.at(distance(k) + f.rng.uniform(0, 1), start + 120 * i + 60)
        knot_block(f, x, z)
    x, z = f.at(9 + 2 * k, start)
    f.squad(x, z, 2, 4, spacing=0.9)
    stragglers(f, k)


def camp(f, k):
    # Tents: big soldiers in rings round a tank or a knot of officers.
    for i, a in enumerate((-120, 0, 120)):
        x, z = f.at(distance(k), a + f.rng.uniform(-15, 15))
        knot_ring(f, x, z, "officers" if i == 1 else "tank")
    stragglers(f, k)


def convoy(f, k):
    # Jeeps crewed by big soldiers, each with its escort packed round it, along one side.
    side = f.rng.choice([-1, 1])
    for i, a in enumerate((side * 60, side * 110, side * 10)):
        x, z = f.at(distance(k) + 0.5 * i, a)
        f.jeep(x, z, riders=2, big=True)
        f.ring(x, z, 2.7, 8, "bigSoldier")
    x, z = f.at(10 + 3 * k, -side * 120)
    f.blob(x, z, 8, spacing=0.85)
    stragglers(f, k)


def fortress(f, k):
    # Three bastions, wedges of big soldiers, each with a tank behind it.
    for a in (-70, 0, 70):
        x, z = f.at(distance(k) + f.rng.uniform(0, 1), a + f.rng.uniform(-8, 8))
        knot_wedge(f, x, z)
        f.tank(x, z + 5.2) if a == 0 else None
    stragglers(f, k)


def carpet(f, k):
    # Two wide crowds behind the hole: what a bigger hole sweeps up in a pass decides the level.
    for a, rows in ((140, 5), (220, 4)):
        x, z = f.at(distance(k) + 0.5, a + f.rng.uniform(-10, 10))
        f.squad(x, z, rows, 3, "bigSoldier", 1.0)
    stragglers(f, k)


def outposts(f, k):
    # Four outposts all round the hole: the countdown decides how many the hole visits.
    start = f.rng.uniform(0, 90)
    for i in range(4):
        x, z = f.at(distance(k) + f.rng.uniform(-0.5, 1.5), start + 90 * i + f.rng.uniform(-10, 10))
        knot_ring(f, x, z, "officers", n=6, r=2.3)
    stragglers(f, k)


def blitz(f, k):
    # Columns of big soldiers three abreast on the flanks, a tank at the head of each.
    for side in (-1, 1):
        x, z = f.at(distance(k), side * 75)
        knot_block(f, x, z, rows=4, cols=3, spacing=1.0)
        f.tank(x, z + 4.6)
    x, z = f.at(distance(k) + 1, 0)
    knot_wedge(f, x, z, rows=3)
    stragglers(f, k)


FAMILIES = {"platoons": platoons, "camp": camp, "convoy": convoy, "fortress": fortress, "carpet": carpet,
            "outposts": outposts, "blitz": blitz}


def first_fight(f):
    # The first fight: two platoons right by the hole and a little heavy armour; nobody loses it.
    f.squad(-4.5, -6, 3, 4, spacing=1.2)
    f.squad(4.5, -6, 3, 4, spacing=1.2)
    f.squad(0, -15.5, 2, 5, "bigSoldier", 1.4)
    f.tank(-8, -11)
    f.tank(8, -11)
    for x in (-11, 11):
        f.add("gold", x, -2, 0)


def second_fight(f):
    f.squad(0, -3.5, 3, 6, spacing=1.2)
    f.blob(-7, -13, 12, "smallSoldier", 1.1)
    f.blob(7, -13, 8, "bigSoldier", 1.3)
    f.jeep(0, -18, riders=2)
    f.decoys(4, 5, 9)


# --- The bonus levels -----------------------------------------------------------------------------


def gold_rings(f, k):
    for radius, n in [(5, 10), (9, 16), (13, 22)]:
        f.ring(0, -10, radius + 2 * k, n, "gold")


def gold_vault(f, k):
    for cx, cz in [(-9, -22), (9, -22), (-9, 4), (9, 4)]:
        f.squad(cx, cz, 3, 3, "gold", 1.7)
    for i in range(54):
        a = i * 0.42
        rad = 2.5 + i * 0.22
        x, z = rad * math.cos(a), -9 + rad * math.sin(a)
        if abs(x) <= X_LIMIT and Z_MIN <= z <= Z_MAX and f.clear("gold", x, z) and not f.near_hole("gold", x, z):
            f.add("gold", x, z, (i * 37) % 360)


def gold_scatter(f, k):
    f.scatter(60, "gold")


def gold_lanes(f, k):
    for x in (-12, -4, 4, 12):
        for i in range(16):
            f.add("gold", x + f.rng.uniform(-0.3, 0.3), -32 + i * 3.2, 0)


BONUS = [gold_rings, gold_vault, gold_scatter, gold_lanes]

MOUNTAIN_SIDE = 100  # 100 × 100 gold piles


def mountain(f):
    # The mountain of gold: ten thousand piles in one square, the hole in front of it.
    step = 1.7  # apart enough that no pile touches another: the field falls asleep at once
    half = (MOUNTAIN_SIDE - 1) * step / 2
    for i in range(MOUNTAIN_SIDE):
        for j in range(MOUNTAIN_SIDE):
            x, z = -half + j * step, -6 + i * step
            f.units.append({"kind": "gold", "position": [r2(x), 0, r2(z)], "rotation": (i * 31 + j * 17) % 360})
    return half


# --- The campaign ---------------------------------------------------------------------------------

LEVEL_COUNT = 60
BONUS_EVERY = 5
MOUNTAIN_AT = 30
NAMES = {
    "platoons": ["Platoons", "Patrols", "Squad Drill", "Field Exercise", "Picket Line"],
    "camp": ["Camp", "Bivouac", "Outpost Camp", "Winter Quarters", "Campfires"],
    "convoy": ["Convoy", "Supply Run", "Column", "Road Block", "Night Convoy"],
    "fortress": ["Fortress", "Ring Wall", "Stockade", "Keep", "Citadel"],
    "carpet": ["Parade", "Muster", "Mass Assembly", "Phalanx", "Grand Parade"],
    "outposts": ["Outposts", "Scattered Camps", "Watchtowers", "Far Posts", "Hideouts"],
    "blitz": ["Blitz", "Flanks", "Pincer", "Breakthrough", "Onslaught"],
}
BONUS_NAMES = ["Gold Rush", "Gold Vault", "Gold Dust", "Gold Lanes", "Treasury", "Gold Fever", "Hoard",
               "Bullion", "Gold Mine", "Jackpot", "Fortune", "El Dorado"]
ORDER = ["platoons", "camp", "convoy", "carpet", "fortress", "outposts", "blitz"]

# Per-level tuning, checked by the balance report against content/levels/targets.json.
# How much further than the rules ask the boss stands (world units): a longer walk where the fight
# after the release is short, fitted so that the release to the end screen stays within 12 s.
BOSS_EXTRA = {
    1: 14.0, 2: 14.0, 3: 8.5, 4: 1.0, 6: -5.0, 7: 14.0, 8: -0.5, 9: -0.5, 11: 6.5, 12: 4.5, 13: -1.0, 14: -4.0,
    16: 10.5, 17: 8.0, 18: -3.0, 19: 7.0, 21: -1.0, 22: 4.0, 23: 8.0, 24: 11.0, 26: 3.0, 27: 0.5,
    28: 1.0, 29: 4.5, 31: 3.0, 32: 0.5, 33: 5.0, 34: -4.5, 36: 2.0, 37: 3.0, 38: -0.5, 39: 8.5,
    41: -6.0, 42: 8.0, 43: 4.0, 44: 1.0, 46: 4.5, 47: 4.5, 48: 5.0, 49: 2.5, 51: 7.0, 52: 14.0,
    53: 9.0, 54: 0.5, 56: 2.0, 57: 4.5, 58: -6.0, 59: 9.5
}
# The share of the level's damage the army must bring; missing levels use default_threshold.
THRESHOLDS = {
    1: 0.2,
    2: 0.2,
    3: 0.753,
    4: 0.652,
    6: 0.9,
    7: 0.9,
    8: 0.9,
    9: 0.64,
    11: 0.9,
    12: 0.779,
    13: 0.719,
    14: 0.836,
    16: 0.9,
    17: 0.835,
    18: 0.705,
    19: 0.81,
    21: 0.9,
    22: 0.67,
    23: 0.674,
    24: 0.9,
    26: 0.9,
    27: 0.63,
    28: 0.83,
    29: 0.675,
    31: 0.9,
    32: 0.677,
    33: 0.9,
    34: 0.855,
    36: 0.81,
    37: 0.793,
    38: 0.697,
    39: 0.53,
    41: 0.869,
    42: 0.887,
    43: 0.693,
    44: 0.535,
    46: 0.655,
    47: 0.689,
    48: 0.617,
    49: 0.607,
    51: 0.9,
    52: 0.555,
    53: 0.555,
    54: 0.804,
    56: 0.9,
    57: 0.6,
    58: 0.595,
    59: 0.9,
}
# Money for a small soldier or a gold pile (big soldiers pay three times, vehicles twelve times).
FIGHT_REWARD, BONUS_REWARD, MOUNTAIN_REWARD = 4, 25, 15
# Fight levels that pay more than FIGHT_REWARD, so that the money after a loss buys a few upgrades.
REWARDS = {23: 5, 29: 6, 33: 5, 38: 5, 39: 6, 42: 5, 47: 5, 48: 5, 49: 5, 52: 6, 57: 5, 59: 7}


def default_threshold(n, fight_no):
    return round(min(0.30 + 0.012 * fight_no, 0.75), 3)


def make_campaign():
    levels = []
    fight_no = 0
    bonus_no = 0
    for n in range(1, LEVEL_COUNT + 1):
        theme = THEMES[min((n - 1) // CHAPTER, len(THEMES) - 1)]
        f = Field(1000 + n)
        k = min(1.0, (n - 1) / (LEVEL_COUNT - 1))
        reward = REWARDS.get(n, FIGHT_REWARD)
        rewards = {"small": reward, "big": 3 * reward, "vehicle": 12 * reward}
        if n % BONUS_EVERY == 0:
            if n == MOUNTAIN_AT:
                half = mountain(f)
                far = max(u["position"][2] for u in f.units) + 6
                ground = {"center": [0, 0, r2((far - 40) / 2)], "size": [2 * half + 12, r2(far + 40)],
                          "walls": True}
                lv = level("Mountain of Gold", n - 1, f, 1.0, bonus=True, theme=theme, rewards=
                           {"small": MOUNTAIN_REWARD, "big": 3 * MOUNTAIN_REWARD, "vehicle": 12 * MOUNTAIN_REWARD}, ground=ground,
                           boss_z=r2(far - 3))
            else:
                BONUS[bonus_no % len(BONUS)](f, k)
                name = BONUS_NAMES[bonus_no % len(BONUS_NAMES)]
                lv = level(name, n - 1, f, 1.0, bonus=True, theme=theme,
                           rewards={"small": BONUS_REWARD, "big": 3 * BONUS_REWARD,
                                    "vehicle": 12 * BONUS_REWARD})
            bonus_no += 1
        else:
            fight_no += 1
            if fight_no == 1:
                first_fight(f)
                name = "First Fight"
            elif fight_no == 2:
                second_fight(f)
                name = "Second Wave"
            else:
                fam = ORDER[(fight_no - 3) % len(ORDER)]
                FAMILIES[fam](f, k)
                name = NAMES[fam][((fight_no - 3) // len(ORDER)) % len(NAMES[fam])]
            lv = level(name, n - 1, f, THRESHOLDS.get(n, default_threshold(n, fight_no)), theme=theme,
                       rewards=rewards, boss_z=boss_z_for(f.units) + BOSS_EXTRA.get(n, 0))
        levels.append((f"level{n:02d}.json", lv))
    return levels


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


def main(argv):
    out_dir = argv[1] if len(argv) > 1 else HERE
    os.makedirs(out_dir, exist_ok=True)
    levels = make_campaign()
    keep = {name for name, _ in levels} | {"buildlist.json"}
    if out_dir == HERE:
        # Level files the campaign no longer has go with it.
        for old in os.listdir(HERE):
            if old.startswith("level") and old.endswith(".json") and old not in keep:
                os.remove(os.path.join(HERE, old))
    for name, lv in levels:
        with open(os.path.join(out_dir, name), "w") as fh:
            fh.write(dump(lv))
    with open(os.path.join(out_dir, "buildlist.json"), "w") as fh:
        fh.write(json.dumps({"levels": [name for name, _ in levels]}, indent=2) + "\n")


if __name__ == "__main__":
    main(sys.argv)
