#pragma once
// The content room (content/). Offers: level files (read, checked, their facts), the build list
// that orders them, the check cache, and the scene a level builds. Depends on: game/ (the
// components prefabs put together), platform/, nlohmann-json. Limits: reads files and builds
// scenes, the behaviour is game/'s; a broken level is refused whole, never started half-read.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "content/LevelFileError.h"
#include "content/LevelTheme.h"
#include "platform/core/Math.h"

// A level as its JSON file describes it: plain data, validated on load, and the checker that
// reports every mistake of a file at once. Loader and checker run the same rules (LevelFile.cpp):
// the loader refuses a file with the first error the checker finds. They read through the JSON
// layer (JsonReader.h) and lean on the game for the hole's growth and the fight's formation, and
// on the level scene for the names a track may not take. content/levels/README.md documents the
// format and its rules. Files over a few MB are refused. Build lists: content/BuildList.h.

enum class UnitKind { SmallSoldier, BigSoldier, Jeep, Tank, Gold };
inline constexpr UnitKind kUnitKinds[] = {UnitKind::SmallSoldier, UnitKind::BigSoldier, UnitKind::Jeep,
                                          UnitKind::Tank, UnitKind::Gold};

// "smallSoldier", "bigSoldier", "jeep", "tank", "gold".
const char* ToString(UnitKind kind);
std::optional<UnitKind> UnitKindFromString(const std::string& name);

struct LevelRewards {
    int Small = 10;  // small soldier and gold
    int Big = 30;
    int Vehicle = 500;
};

// One upgrade track: the name of its scene object is part of its stored keys.
struct LevelTrack {
    std::string ObjectName;
    float BasePrice = 100.f;
    float Multiplier = 1.12f;
    int MaxLevel = -1;
};

struct LevelHole {
    sk::Vec3 Position{0.f, 0.f, -10.f};
    float MoveSpeed = 20.f;
};

struct LevelBoss {
    sk::Vec3 Position{0.f, 0.f, 25.f};
    float DamageThreshold = 1.f;
};

struct LevelUnit {
    UnitKind Kind = UnitKind::SmallSoldier;
    // Absent in the file: the kind's default damage (the unit builder decides).
    std::optional<int> Damage;
    sk::Vec3 Position{0.f};
    float Yaw = 0.f;  // degrees about world up
    // Jeeps only: the soldiers riding it.
    std::vector<LevelUnit> Riders;
};

// The art kinds a prop may take (content/art draws them), in the order messages list them.
inline constexpr const char* kPropKinds[] = {"PropTree",   "PropRock", "PropCrate", "PropBarrier",
                                             "PropCactus", "PropIce",  "PropLamp",  "PropCampfire"};

struct LevelProp {
    std::string Kind;  // one of kPropKinds
    sk::Vec3 Position{0.f};
    float Yaw = 0.f;
    sk::Vec3 Scale{1.f};
    // A static box collider that units stand against and the hole cannot pass.
    bool Solid = false;
};

// The prop kinds a level may place: "PropTree", "PropRock", "PropCrate", "PropBarrier", "PropCactus",
// "PropIce", "PropLamp", "PropCampfire".
const std::vector<std::string>& PropKinds();

// The solid prop's box at scale 1 (x, y, z), standing on the prop's position: about the size of
// the dressed models; it scales and turns with the prop.
inline constexpr sk::Vec3 kSolidPropBox{1.5f, 2.f, 1.5f};

struct LevelGround {
    sk::Vec3 Center{0.f, 0.f, 0.f};
    sk::Vec2 Size{40.f, 80.f};  // x and z extent
    // Invisible walls along the edges keep the hole on the field.
    bool Walls = true;
};

struct LevelFile {
    std::filesystem::path Path;  // where it was loaded from (empty when built in code)
    std::string Name;
    int SceneIndex = 0;  // names analytics events: "Level_" + (SceneIndex + 1)
    bool IsBonusLevel = false;
    LevelTheme Theme = LevelTheme::Grass;  // looks only
    LevelRewards Rewards;
    LevelTrack TimeTrack{"TimeUpgrade"};
    LevelTrack SizeTrack{"SizeUpgrade"};
    LevelTrack SpeedTrack{"SpeedUpgrade"};
    LevelHole Hole;
    LevelBoss Boss;
    LevelGround Ground;
    std::vector<LevelUnit> Units;
    std::vector<LevelProp> Props;
};

// The damage a unit of this kind brings when the file gives none.
int DefaultDamage(UnitKind kind);
// The unit's weight in the fight's damage sums: its own damage (or its kind's), and for a jeep its
// riders' too, since the jeep stands for its crew in the army.
int FightDamage(const LevelUnit& unit);

// What a level holds, as the checker reports it.
struct LevelFacts {
    int UnitsByKind[5] = {};  // indexed by UnitKind
    int Units = 0;
    long long TotalDamage = 0;  // FightDamage summed over the units
    long long Money = 0;        // what swallowing every unit pays
    // With every unit swallowed at size level 0: how far the fight's formation reaches beyond
    // the hole's fight position, and what is left from its far end to the boss's start.
    float FormationDepth = 0.f;
    float BossDistance = 0.f;
};
LevelFacts ComputeFacts(const LevelFile& level);

// A level file checked without stopping at the first mistake.
struct LevelCheck {
    std::vector<LevelFileError> Errors;  // in file order, rule by rule
    // What could be read (defaults where a field was wrong); empty when the file is not JSON.
    std::optional<LevelFile> Level;
    bool Valid() const { return Errors.empty() && Level.has_value(); }
};
LevelCheck CheckLevelFile(const std::filesystem::path& path);
LevelCheck CheckLevelText(const std::string& text, const std::string& sourceName);

// Reads and validates a level file; throws LevelFileError.
LevelFile LoadLevelFile(const std::filesystem::path& path);
// The same from text; `sourceName` names it in errors.
LevelFile ParseLevelFile(const std::string& text, const std::string& sourceName);
