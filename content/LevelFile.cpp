#include "content/LevelFile.h"

// The level rules: what a level file may hold, each field read and checked where it stands, and
// the facts the checker reports. The JSON layer (content/JsonReader.h) reads and names the fields;
// ReadLevel reads the file's sections in file order, one reader per section.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <unordered_map>
#include <utility>

#include "content/JsonReader.h"
#include "content/LevelScene.h"
#include "game/army/SoldiersController.h"
#include "game/hole/PlayerController.h"

using nlohmann::json;

namespace {

// Where the hole stands during the fight (x, z).
constexpr float kFightX = 0.f;
constexpr float kFightZ = PlayerController::kFightCentreZ;
// The hole swallows from the first frame, and size upgrades bought on the menu widen it: a unit
// this close to its start would fall in before the level begins.
constexpr float kHoleClearRadius = 3.f;
// The boss needs room to walk before the army: a formation that reaches this close to its start
// lets it die on its first step.
constexpr float kBossClearance = 6.f;
// The boss walks straight down -z and kicks when it reaches the hole: it must stand on the hole's
// line, at the ground's height.
constexpr float kBossLineTolerance = 0.5f;
// Footprint radius of each kind (UnitKind order): units closer than the sum start inside each
// other, and a pile of them costs the physics without bound.
constexpr float kFootprint[] = {0.3f, 0.45f, 1.4f, 1.8f, 0.6f};
constexpr float kMaxFootprint = 1.8f;
// Solid props are static boxes every unit and the hole's walls are tested against: few and of a
// bounded size, so that no file makes the physics cost more than a busy shipped level.
constexpr size_t kMaxSolidProps = 100;
constexpr float kMaxSolidScale = 10.f;

// "a, b, c or d".
template <size_t N>
std::string OneOf(const char* const (&names)[N]) {
    std::string s;
    for (size_t i = 0; i < N; ++i) s += std::string(i == 0 ? "" : i + 1 == N ? " or " : ", ") + names[i];
    return s;
}

LevelTrack ReadTrack(const JsonReader& r) {
    LevelTrack t;
    t.ObjectName.clear();
    if (!r.Guard([&] { r.ExpectObject({"object", "basePrice", "multiplier", "maxLevel"}); })) return t;
    r.Guard([&] { t.ObjectName = r.Field("object").String(64); });
    if (r.Has("basePrice")) r.Guard([&] { t.BasePrice = r.Field("basePrice").Float(0.0, 1e9, true); });
    if (r.Has("multiplier")) r.Guard([&] { t.Multiplier = r.Field("multiplier").Float(1.0, 10.0); });
    if (r.Has("maxLevel")) r.Guard([&] { t.MaxLevel = r.Field("maxLevel").Int(-1, 1000); });
    return t;
}

void ReadTracks(const JsonReader& root, LevelFile& level) {
    if (!root.Guard([&] { root.Field("tracks").ExpectObject({"time", "size", "speed"}); })) return;
    JsonReader tracks = root.Field("tracks");
    struct Entry {
        const char* key;
        LevelTrack& track;
    };
    const Entry entries[] = {
        {"time", level.TimeTrack}, {"size", level.SizeTrack}, {"speed", level.SpeedTrack}};
    std::map<std::string, const char*> taken;
    for (const Entry& e : entries) {
        if (!tracks.Guard([&] { tracks.Field(e.key); })) {
            e.track.ObjectName.clear();
            continue;
        }
        JsonReader track = tracks.Field(e.key);
        e.track = ReadTrack(track);
        const std::string& name = e.track.ObjectName;
        if (name.empty()) continue;
        track.Guard([&] {
            JsonReader object = track.Field("object");
            // The object's name is part of the stored keys: two tracks on one name would share them.
            if (auto it = taken.find(name); it != taken.end())
                object.Fail(std::string("same object name as tracks.") + it->second + ".object");
            if (IsBuiltObjectName(name))
                object.Fail("\"" + name +
                            "\" is the name of an object every level builds; a tap or a search by that name "
                            "would find the track instead. Choose another name");
        });
        taken.emplace(name, e.key);
    }
}

struct ReadUnitResult {
    bool ok = false;  // kind and position were read: the unit takes part in the level's rules
    LevelUnit unit;
};

// Riders take the jeep's seats: only their kind and damage are theirs.
ReadUnitResult ReadUnit(const JsonReader& r, bool rider) {
    ReadUnitResult out;
    LevelUnit& u = out.unit;
    const bool shape = r.Guard([&] {
        if (rider)
            r.ExpectObject({"kind", "damage"});
        else
            r.ExpectObject({"kind", "damage", "position", "rotation", "riders"});
    });
    if (!shape) return out;
    const bool kindOk = r.Guard([&] {
        JsonReader kind = r.Field("kind");
        std::string name = kind.String(32);
        auto k = UnitKindFromString(name);
        if (!k)
            kind.Fail("unknown kind \"" + name +
                      "\" (expected smallSoldier, bigSoldier, jeep, tank or gold)");
        if (rider && *k != UnitKind::SmallSoldier && *k != UnitKind::BigSoldier)
            kind.Fail("a jeep's rider must be a smallSoldier or a bigSoldier, not " + name);
        u.Kind = *k;
    });
    if (r.Has("damage")) r.Guard([&] { u.Damage = r.Field("damage").Int(0, 1000000); });
    if (rider) {
        out.ok = kindOk;
        return out;
    }
    const bool positionOk = r.Guard([&] { u.Position = r.Field("position").Vec3(); });
    if (r.Has("rotation")) r.Guard([&] { u.Yaw = r.Field("rotation").Float(-3600.0, 3600.0); });
    if (r.Has("riders") && kindOk) {
        JsonReader riders = r.Field("riders");
        if (u.Kind != UnitKind::Jeep) {
            r.Guard([&] { riders.Fail("only a jeep carries riders"); });
        } else {
            size_t n = riders.ArraySize(0, 3);  // a jeep has three seats
            for (size_t i = 0; i < n; ++i) {
                ReadUnitResult rider = ReadUnit(riders.Index(i), true);
                if (rider.ok) u.Riders.push_back(std::move(rider.unit));
            }
        }
    }
    out.ok = kindOk && positionOk;
    return out;
}

std::optional<LevelProp> ReadProp(const JsonReader& r) {
    if (!r.Guard([&] { r.ExpectObject({"kind", "position", "rotation", "scale", "solid"}); }))
        return std::nullopt;
    LevelProp p;
    bool ok = r.Guard([&] {
        JsonReader kind = r.Field("kind");
        p.Kind = kind.String(32);
        if (std::none_of(std::begin(kPropKinds), std::end(kPropKinds),
                         [&](const char* k) { return p.Kind == k; }))
            kind.Fail("unknown prop kind \"" + p.Kind + "\" (expected " + OneOf(kPropKinds) + ")");
    });
    ok = r.Guard([&] { p.Position = r.Field("position").Vec3(); }) && ok;
    if (r.Has("rotation")) r.Guard([&] { p.Yaw = r.Field("rotation").Float(-3600.0, 3600.0); });
    if (r.Has("solid")) ok = r.Guard([&] { p.Solid = r.Field("solid").Bool(); }) && ok;
    if (r.Has("scale")) {
        ok = r.Guard([&] {
            JsonReader s = r.Field("scale");
            p.Scale = s.Vec3();
            // A solid prop's box grows with its scale, and so does what it costs the physics.
            const float limit = p.Solid ? kMaxSolidScale : 100.f;
            for (int i = 0; i < 3; ++i)
                if (p.Scale[i] <= 0.f || p.Scale[i] > limit)
                    s.Index(static_cast<size_t>(i))
                        .Fail("value " + NumberText(p.Scale[i]) + " is out of range above 0 .. " +
                              NumberText(limit) + (p.Solid ? " (a solid prop's scale)" : ""));
        }) && ok;
    }
    if (!ok) return std::nullopt;
    return p;
}

void CheckOnGround(const JsonReader& position, const sk::Vec3& p, const LevelGround& g, const char* what) {
    float hx = g.Size.x / 2.f, hz = g.Size.y / 2.f;
    if (std::abs(p.x - g.Center.x) > hx || std::abs(p.z - g.Center.z) > hz)
        position.Fail(std::string(what) + " at (" + NumberText(p.x) + ", " + NumberText(p.z) +
                      ") is outside the ground (x " + NumberText(g.Center.x - hx) + " .. " +
                      NumberText(g.Center.x + hx) + ", z " + NumberText(g.Center.z - hz) + " .. " +
                      NumberText(g.Center.z + hz) + ")");
    if (p.y < g.Center.y - 0.01f || p.y > g.Center.y + 20.f)
        position.Index(1).Fail(std::string(what) + " height " + NumberText(p.y) + " is out of range " +
                               NumberText(g.Center.y) + " .. " + NumberText(g.Center.y + 20.f) +
                               " (the ground's top and 20 above it)");
}

// The boss walks straight towards the hole's fight position and must meet the hole there.
void CheckBossPath(const JsonReader& position, const sk::Vec3& b, const LevelGround& g) {
    if (std::abs(b.x - kFightX) > kBossLineTolerance || std::abs(b.y - g.Center.y) > kBossLineTolerance)
        position.Fail("the boss at (" + NumberText(b.x) + ", " + NumberText(b.y) + ", " + NumberText(b.z) +
                      ") is off the hole's line: it walks straight along -z and must stand at x " +
                      NumberText(kFightX) + " and on the ground (height " + NumberText(g.Center.y) +
                      "), each within " + NumberText(kBossLineTolerance) + ", or it never reaches the hole");
    if (b.z <= kFightZ)
        position.Index(2).Fail("the boss at z " + NumberText(b.z) +
                               " stands behind the hole's fight position (z " + NumberText(kFightZ) +
                               "); it must stand ahead of it, on the +z side");
    CheckOnGround(position, b, g, "the boss");
}

// Units whose footprints overlap, each named once with the first earlier unit it overlaps. A grid of
// cells as wide as the largest footprint pair keeps this linear in the number of units.
void CheckOverlaps(const JsonReader& units, const std::vector<LevelUnit>& list,
                   const std::vector<size_t>& index) {
    const float cell = 2.f * kMaxFootprint;
    auto key = [](long long cx, long long cz) {
        return (static_cast<uint64_t>(cx) << 32) ^ static_cast<uint32_t>(cz);
    };
    std::unordered_map<uint64_t, std::vector<size_t>> grid;
    for (size_t i = 0; i < list.size(); ++i) {
        const LevelUnit& u = list[i];
        const long long cx = static_cast<long long>(std::floor(u.Position.x / cell));
        const long long cz = static_cast<long long>(std::floor(u.Position.z / cell));
        const float ru = kFootprint[static_cast<int>(u.Kind)];
        bool reported = false;
        for (long long dx = -1; dx <= 1 && !reported; ++dx) {
            for (long long dz = -1; dz <= 1 && !reported; ++dz) {
                auto it = grid.find(key(cx + dx, cz + dz));
                if (it == grid.end()) continue;
                for (size_t j : it->second) {
                    const LevelUnit& o = list[j];
                    const float need = ru + kFootprint[static_cast<int>(o.Kind)];
                    const float d = std::hypot(u.Position.x - o.Position.x, u.Position.z - o.Position.z);
                    if (d >= need) continue;
                    units.Index(index[i]).Guard([&] {
                        units.Index(index[i])
                            .Field("position")
                            .Fail("the " + std::string(ToString(u.Kind)) + " overlaps units[" +
                                  std::to_string(index[j]) + "] (a " + ToString(o.Kind) + ") " +
                                  NumberText(d) + " away; their footprints need " + NumberText(need) +
                                  " between their centres");
                    });
                    reported = true;
                    break;
                }
            }
        }
        grid[key(cx, cz)].push_back(i);
    }
}

// The units, each checked where it stands; false when one of them could not be read or placed.
bool ReadUnits(const JsonReader& units, LevelFile& level, bool groundOk, bool holeOk,
               std::vector<size_t>& index) {
    size_t n = units.ArraySize(1, 10000);
    bool ok = n > 0;
    level.Units.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        JsonReader u = units.Index(i);
        ReadUnitResult read = ReadUnit(u, false);
        if (!read.ok) {
            ok = false;
            continue;
        }
        const sk::Vec3& p = read.unit.Position;
        bool placed =
            !groundOk || u.Guard([&] { CheckOnGround(u.Field("position"), p, level.Ground, "the unit"); });
        if (holeOk)
            placed = u.Guard([&] {
                float d = std::hypot(p.x - level.Hole.Position.x, p.z - level.Hole.Position.z);
                if (d < kHoleClearRadius)
                    u.Field("position")
                        .Fail("stands " + NumberText(d) + " from the hole's start; keep at least " +
                              NumberText(kHoleClearRadius) + " clear, or it falls in on the menu");
            }) && placed;
        ok = ok && placed;
        level.Units.push_back(std::move(read.unit));
        index.push_back(i);
    }
    const size_t before = units.ErrorCount();
    CheckOverlaps(units, level.Units, index);
    return ok && units.ErrorCount() == before;
}

// Units standing inside a solid prop's box, each named once: the physics would push them out of
// it on every step.
void CheckClearOfSolidProps(const JsonReader& units, const std::vector<LevelUnit>& list,
                            const std::vector<size_t>& index, const std::vector<LevelProp>& props,
                            const std::vector<size_t>& propIndex) {
    for (size_t i = 0; i < list.size(); ++i) {
        const LevelUnit& u = list[i];
        const float r = kFootprint[static_cast<int>(u.Kind)];
        for (size_t j = 0; j < props.size(); ++j) {
            const LevelProp& p = props[j];
            if (!p.Solid) continue;
            const float hx = 0.5f * kSolidPropBox.x * p.Scale.x, hz = 0.5f * kSolidPropBox.z * p.Scale.z;
            const sk::Vec3 d(u.Position.x - p.Position.x, 0.f, u.Position.z - p.Position.z);
            if (glm::length(d) > r + std::hypot(hx, hz)) continue;
            // Into the box's own axes, then the nearest point of its footprint.
            const sk::Vec3 local = glm::inverse(sk::EulerDegrees(0.f, p.Yaw, 0.f)) * d;
            const float nx = std::clamp(local.x, -hx, hx), nz = std::clamp(local.z, -hz, hz);
            if (std::hypot(local.x - nx, local.z - nz) >= r) continue;
            units.Index(index[i]).Guard([&] {
                units.Index(index[i])
                    .Field("position")
                    .Fail("the " + std::string(ToString(u.Kind)) + " stands in props[" +
                          std::to_string(propIndex[j]) + "] (a solid " + p.Kind +
                          "); keep units clear of solid props");
            });
            break;
        }
    }
}

void ReadRewards(const JsonReader& r, LevelRewards& rewards) {
    if (!r.Guard([&] { r.ExpectObject({"small", "big", "vehicle"}); })) return;
    if (r.Has("small")) r.Guard([&] { rewards.Small = r.Field("small").Int(0, 1000000); });
    if (r.Has("big")) r.Guard([&] { rewards.Big = r.Field("big").Int(0, 1000000); });
    if (r.Has("vehicle")) r.Guard([&] { rewards.Vehicle = r.Field("vehicle").Int(0, 1000000); });
}

// False when the ground could not be read: nothing is then checked against it.
bool ReadGround(const JsonReader& g, LevelGround& ground) {
    bool ok = g.Guard([&] { g.ExpectObject({"center", "size", "walls"}); });
    if (!ok) return false;
    if (g.Has("center")) ok = g.Guard([&] { ground.Center = g.Field("center").Vec3(); });
    if (g.Has("size")) ok = g.Guard([&] { ground.Size = g.Field("size").Vec2(1.0, 1000.0); }) && ok;
    if (g.Has("walls")) g.Guard([&] { ground.Walls = g.Field("walls").Bool(); });
    // The hole always glides to the same spot for the fight; it must not hang off the field.
    if (ok)
        ok = g.Guard([&] {
            if (std::abs(kFightX - ground.Center.x) > ground.Size.x / 2.f ||
                std::abs(kFightZ - ground.Center.z) > ground.Size.y / 2.f)
                g.Fail("the ground must include the hole's fight position (" + NumberText(kFightX) + ", " +
                       NumberText(kFightZ) + ")");
        });
    return ok;
}

// False when the hole's start could not be read: the units are then not checked against it.
bool ReadHole(const JsonReader& root, LevelFile& level, bool groundOk) {
    if (!root.Guard([&] { root.Field("hole").ExpectObject({"position", "moveSpeed"}); })) return false;
    JsonReader hole = root.Field("hole");
    const bool ok = hole.Guard([&] { level.Hole.Position = hole.Field("position").Vec3(); });
    if (ok && groundOk)
        hole.Guard(
            [&] { CheckOnGround(hole.Field("position"), level.Hole.Position, level.Ground, "the hole"); });
    if (hole.Has("moveSpeed"))
        hole.Guard([&] { level.Hole.MoveSpeed = hole.Field("moveSpeed").Float(0.0, 200.0, true); });
    return ok;
}

// False when the boss's place could not be read or is not on its path.
bool ReadBoss(const JsonReader& root, LevelFile& level, bool groundOk) {
    if (!root.Guard([&] { root.Field("boss").ExpectObject({"position", "damageThreshold"}); })) return false;
    JsonReader boss = root.Field("boss");
    bool ok = boss.Guard([&] { level.Boss.Position = boss.Field("position").Vec3(); });
    boss.Guard([&] { level.Boss.DamageThreshold = boss.Field("damageThreshold").Float(0.0, 1.0); });
    if (ok && groundOk)
        ok = boss.Guard([&] { CheckBossPath(boss.Field("position"), level.Boss.Position, level.Ground); });
    return ok;
}

void ReadProps(const JsonReader& props, LevelFile& level, std::vector<size_t>& index) {
    const size_t n = props.ArraySize(0, 2000);
    size_t solid = 0;
    for (size_t i = 0; i < n; ++i) {
        std::optional<LevelProp> p = ReadProp(props.Index(i));
        if (!p) continue;
        if (p->Solid && ++solid == kMaxSolidProps + 1)
            props.Index(i).Guard([&] {
                props.Index(i).Field("solid").Fail("more than " + std::to_string(kMaxSolidProps) +
                                                   " solid props; make the rest scenery (\"solid\": false)");
            });
        level.Props.push_back(*p);
        index.push_back(i);
    }
}

// With every unit swallowed, the army must leave the boss room to walk.
void CheckBossClearance(const JsonReader& root, const LevelFile& level) {
    const LevelFacts facts = ComputeFacts(level);
    if (facts.BossDistance >= kBossClearance) return;
    root.Guard([&] {
        const float farZ = level.Boss.Position.z - facts.BossDistance;
        const std::string where = facts.BossDistance >= 0.f
                                      ? NumberText(facts.BossDistance) + " short of the boss's start"
                                      : NumberText(-facts.BossDistance) + " beyond the boss's start";
        root.Field("boss")
            .Field("position")
            .Fail("the army's formation with every unit swallowed (hole at size level 0) is " +
                  NumberText(facts.FormationDepth) + " deep and reaches z " + NumberText(farZ) + ", " +
                  where + "; keep at least " + NumberText(kBossClearance) +
                  " between them: move the boss further out, or field fewer gold piles and vehicles "
                  "(they stand four to a row, 7.5 apart)");
    });
}

// The file's sections in file order. A new top-level field is named in the ExpectObject list and
// read with the plain fields below, or by a Read... function of its own when it is a section.
LevelFile ReadLevel(const JsonReader& root) {
    LevelFile level;
    if (!root.Guard([&] {
            root.ExpectObject({"name", "sceneIndex", "bonus", "theme", "rewards", "tracks", "hole", "boss",
                               "ground", "units", "props"});
        }))
        return level;
    root.Guard([&] { level.Name = root.Field("name").String(100); });
    root.Guard([&] { level.SceneIndex = root.Field("sceneIndex").Int(0, 9999); });
    if (root.Has("bonus")) root.Guard([&] { level.IsBonusLevel = root.Field("bonus").Bool(); });
    if (root.Has("theme"))
        root.Guard([&] {
            JsonReader theme = root.Field("theme");
            const std::string name = theme.String(32);
            const std::optional<LevelTheme> t = LevelThemeFromString(name);
            if (!t) theme.Fail("unknown theme \"" + name + "\" (expected " + LevelThemeNames() + ")");
            level.Theme = *t;
        });

    if (root.Has("rewards")) ReadRewards(root.Field("rewards"), level.Rewards);
    ReadTracks(root, level);

    const bool groundOk = !root.Has("ground") || ReadGround(root.Field("ground"), level.Ground);
    const bool holeOk = ReadHole(root, level, groundOk);
    const bool bossOk = ReadBoss(root, level, groundOk);

    std::vector<size_t> unitIndex;  // each unit's place in the file
    const bool hasUnits = root.Guard([&] { root.Field("units"); });
    const bool unitsOk = hasUnits && ReadUnits(root.Field("units"), level, groundOk, holeOk, unitIndex);

    std::vector<size_t> propIndex;
    if (root.Has("props")) ReadProps(root.Field("props"), level, propIndex);
    if (hasUnits) CheckClearOfSolidProps(root.Field("units"), level.Units, unitIndex, level.Props, propIndex);

    // A bonus level has no fight.
    if (!level.IsBonusLevel && unitsOk && bossOk && holeOk && groundOk) CheckBossClearance(root, level);
    return level;
}

}  // namespace

const char* ToString(UnitKind kind) {
    switch (kind) {
        case UnitKind::SmallSoldier:
            return "smallSoldier";
        case UnitKind::BigSoldier:
            return "bigSoldier";
        case UnitKind::Jeep:
            return "jeep";
        case UnitKind::Tank:
            return "tank";
        case UnitKind::Gold:
            return "gold";
    }
    return "?";
}

std::optional<UnitKind> UnitKindFromString(const std::string& name) {
    for (UnitKind k : kUnitKinds)
        if (name == ToString(k)) return k;
    return std::nullopt;
}

const std::vector<std::string>& PropKinds() {
    static const std::vector<std::string> kinds(std::begin(kPropKinds), std::end(kPropKinds));
    return kinds;
}

int DefaultDamage(UnitKind kind) {
    switch (kind) {
        case UnitKind::SmallSoldier:
            return 1;
        case UnitKind::BigSoldier:
            return 3;
        case UnitKind::Jeep:
            return 5;
        case UnitKind::Tank:
            return 8;
        case UnitKind::Gold:
            return 0;
    }
    return 1;
}

int FightDamage(const LevelUnit& unit) {
    long long sum = unit.Damage ? *unit.Damage : DefaultDamage(unit.Kind);
    for (const LevelUnit& r : unit.Riders) sum += FightDamage(r);
    return static_cast<int>(std::min<long long>(sum, std::numeric_limits<int>::max()));
}

LevelFacts ComputeFacts(const LevelFile& level) {
    LevelFacts f;
    int infantry = 0;
    for (const LevelUnit& u : level.Units) {
        ++f.UnitsByKind[static_cast<int>(u.Kind)];
        f.TotalDamage += FightDamage(u);
        const bool human = u.Kind == UnitKind::SmallSoldier || u.Kind == UnitKind::BigSoldier;
        infantry += human;
        // A jeep is swallowed with its crew and pays once.
        f.Money += u.Kind == UnitKind::BigSoldier                         ? level.Rewards.Big
                   : u.Kind == UnitKind::Jeep || u.Kind == UnitKind::Tank ? level.Rewards.Vehicle
                                                                          : level.Rewards.Small;
    }
    f.Units = static_cast<int>(level.Units.size());
    // Every unit swallowed at size level 0: the hole has grown as it does in play.
    const float scale = 1.f + PlayerController::GrowthAfterSwallowing(f.Units);
    const sk::Vec3 fight(kFightX, level.Hole.Position.y, kFightZ);
    const FightFormation formation =
        SoldiersController::LayoutFormation(fight, sk::Vec3(scale), infantry, f.Units - infantry);
    float farZ = formation.LastSpawnPos.z;
    for (const sk::Vec3& p : formation.InfantrySlots) farZ = std::max(farZ, p.z);
    for (const sk::Vec3& p : formation.VehicleSlots) farZ = std::max(farZ, p.z);
    f.FormationDepth = farZ - kFightZ;
    f.BossDistance = level.Boss.Position.z - farZ;
    return f;
}

LevelCheck CheckLevelText(const std::string& text, const std::string& sourceName) {
    LevelCheck c;
    json j;
    try {
        j = ParseJsonText(text, sourceName);
    } catch (const LevelFileError& e) {
        c.Errors.push_back(e);
        return c;
    }
    try {
        c.Level = ReadLevel(JsonReader(sourceName, j, "", &c.Errors));
    } catch (const json::exception& e) {
        // The reader tests every value's type before it takes it; this is the last line of defence.
        c.Errors.emplace_back(sourceName, "", std::string("cannot read the file (") + e.what() + ")");
    }
    return c;
}

LevelCheck CheckLevelFile(const std::filesystem::path& path) {
    LevelCheck c;
    std::string text;
    try {
        text = ReadContentText(path);
    } catch (const LevelFileError& e) {
        c.Errors.push_back(e);
        return c;
    }
    c = CheckLevelText(text, path.string());
    if (c.Level) c.Level->Path = path;
    return c;
}

LevelFile ParseLevelFile(const std::string& text, const std::string& sourceName) {
    LevelCheck c = CheckLevelText(text, sourceName);
    if (!c.Errors.empty()) throw c.Errors.front();
    return std::move(*c.Level);
}

LevelFile LoadLevelFile(const std::filesystem::path& path) {
    LevelFile level = ParseLevelFile(ReadContentText(path), path.string());
    level.Path = path;
    return level;
}
