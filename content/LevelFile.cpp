/*
 * Turns the JSON text of a level file into a LevelFile and notes what breaks the level rules, each
 * error with the place it concerns. The text goes through ParseJson, then ReadLevel walks it
 * section by section with Reader objects that share one error list. Sections that read well are
 * then checked against each other, so that one mistake does not set off a string of follow-up
 * errors. CheckLevelText and CheckLevelFile hand back the error list, ParseLevelFile and
 * LoadLevelFile throw its first entry, and ForEachListedLevel walks a build list in order and
 * throws at the first mistake in it. ComputeFacts works out the fight's numbers, which the last
 * rule, the boss's room, depends on.
 */
#include "content/LevelFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "game/army/SoldiersController.h"
#include "game/hole/PlayerController.h"
#include "platform/core/TextFile.h"

using nlohmann::json;

namespace {

// Where the hole stands during the fight (x, z).
constexpr float kFightX = 0.f;
// Taken from the controller, not copied, so that the ground check, the boss check and the
// formation in ComputeFacts use the spot the game itself uses.
constexpr float kFightZ = PlayerController::kFightCentreZ;
// The hole swallows from the first frame, and size upgrades bought on the menu widen it: a unit
// this close to its start would fall in before the level begins.
constexpr float kHoleClearRadius = 3.f;
// The hole grows by a quarter for every eighth unit swallowed (the hole's own growth step).
constexpr float kGrowthPerEight = 0.25f;
// The boss needs room to walk before the army: a formation that reaches this close to its start
// lets it die on its first step.
constexpr float kBossClearance = 6.f;
// The boss walks straight down -z and kicks when it reaches the hole: it must stand on the hole's
// line, at the ground's height.
constexpr float kBossLineTolerance = 0.5f;
// Footprint radius of each kind (UnitKind order): units closer than the sum start inside each
// other, and a pile of them costs the physics without bound.
constexpr float kFootprint[] = {0.3f, 0.45f, 1.4f, 1.8f, 0.6f};
// Must stay the largest value of kFootprint: CheckOverlaps sizes its grid cells from it, and a
// kind with a bigger radius could overlap a unit two cells away without being seen.
constexpr float kMaxFootprint = 1.8f;
// Solid props are static boxes every unit and the hole's walls are tested against: few and of a
// bounded size, so that no file makes the physics cost more than a busy shipped level.
constexpr size_t kMaxSolidProps = 100;
// Applies per axis in ReadProp; a prop that is only scenery may go up to 100.
constexpr float kMaxSolidScale = 10.f;
// Names of the objects every level builds (the scene's managers, hole, boss, canvas and camera
// rig, the units' and props' parts). A track's object may not take one: a tap on "StartButton" or a
// search for "Hole" would find the track. tests/content/LevelSceneTest.cpp keeps the list complete.
const std::set<std::string>& BuiltObjectNames() {
    // Built on the first call and kept from then on. The lookup is exact, so "hole" is free while
    // "Hole" is taken.
    static const std::set<std::string> names = {"ArmL",
                                                "ArmR",
                                                "AudioManager",
                                                "BGBarImage",
                                                "BGBarImageMask",
                                                "BarImage",
                                                "BarImageMask",
                                                "Barrel",
                                                "BigSoldier",
                                                "Body",
                                                "Boss",
                                                "BossArmL",
                                                "BossArmR",
                                                "BossController",
                                                "BossHealthBar",
                                                "BossLabel",
                                                "BossLegL",
                                                "BossLegR",
                                                "BulletImpact0",
                                                "BulletImpact1",
                                                "BulletImpact2",
                                                "BulletImpact3",
                                                "BulletImpact4",
                                                "BulletImpact5",
                                                "CameraRig",
                                                "Canvas",
                                                "Chassis",
                                                "Coin",
                                                "CoinIcon",
                                                "CoinSign",
                                                "Directional Light",
                                                "DropCameraTrans",
                                                "DropFloor",
                                                "Field",
                                                "FightCameraTrans",
                                                "GPCameraTrans",
                                                "GameController",
                                                "GameTitle",
                                                "GameTitleShadow",
                                                "Glow",
                                                "Gold",
                                                "Ground",
                                                "GroundCollider",
                                                "Gun",
                                                "Hand",
                                                "HandImage",
                                                "HandShadow",
                                                "Hint",
                                                "HintShadow",
                                                "Hole",
                                                "HoleCatchment",
                                                "HoleRing",
                                                "HoleSizeEffect",
                                                "HoleSwallowBox",
                                                "HoleTimer",
                                                "Hull",
                                                "Inside",
                                                "Jeep",
                                                "JoystickPanel",
                                                "LegL",
                                                "LegR",
                                                "LevelBadge",
                                                "LevelCaption",
                                                "LevelText",
                                                "MainCamTrans",
                                                "MainGameManager",
                                                "Managers",
                                                "Marker",
                                                "MenuCameraTrans",
                                                "Model",
                                                "MoneyPanel",
                                                "MoneyText",
                                                "MusicManager",
                                                "NextLevelButton",
                                                "NextLevelButtonBase",
                                                "NextLevelButtonCaption",
                                                "Opening",
                                                "Pile",
                                                "PlayArea",
                                                "PriceText",
                                                "Prop",
                                                "PropBarrier",
                                                "PropCrate",
                                                "PropRock",
                                                "PropTree",
                                                "Props",
                                                "Rim",
                                                "Ring",
                                                "RocketLaunchPos",
                                                "Shade",
                                                "SizeUpgradeBtn",
                                                "SizeUpgradeBtnIcon",
                                                "SizeUpgradeBtnIconBack",
                                                "SizeUpgradeBtnPriceBar",
                                                "SizeUpgradeBtnTitle",
                                                "SmallSoldier",
                                                "SoldiersController",
                                                "SpeedUpgradeBtn",
                                                "SpeedUpgradeBtnIcon",
                                                "SpeedUpgradeBtnIconBack",
                                                "SpeedUpgradeBtnPriceBar",
                                                "SpeedUpgradeBtnTitle",
                                                "StartButton",
                                                "StartButtonBase",
                                                "StartButtonCaption",
                                                "Subtitle",
                                                "SubtitleShadow",
                                                "Tank",
                                                "TimeBarImage",
                                                "TimeText",
                                                "TimeUpPanel",
                                                "TimeUpText",
                                                "TimeUpTextShadow",
                                                "TimeUpgradeBtn",
                                                "TimeUpgradeBtnIcon",
                                                "TimeUpgradeBtnIconBack",
                                                "TimeUpgradeBtnPriceBar",
                                                "TimeUpgradeBtnTitle",
                                                "TitleBand",
                                                "Torso",
                                                "Tracer",
                                                "TryAgainButton",
                                                "TryAgainButtonBase",
                                                "TryAgainButtonCaption",
                                                "Turret",
                                                "UpgradeButtons",
                                                "UpgradeHandTutorialPanel",
                                                "VFX_GroundSmack",
                                                "VFX_GunLine",
                                                "VFX_MuzzleFlash",
                                                "WallBack",
                                                "WallFront",
                                                "WallLeft",
                                                "WallRight",
                                                "_Dynamic",
                                                "m_GameOverUI",
                                                "m_GameOverUITitle",
                                                "m_GameOverUITitleShadow",
                                                "m_GameWinUI",
                                                "m_GameWinUITitle",
                                                "m_GameWinUITitleShadow",
                                                "m_GameplayUI",
                                                "m_Joystick",
                                                "m_LevelNumText",
                                                "m_MenuUI"};
    return names;
}

using ErrorList = std::vector<LevelFileError>;

// Gives "file: field: reason", or "file: reason" for an error that belongs to no single field,
// such as a file that cannot be read.
std::string Message(const std::string& file, const std::string& field, const std::string& reason) {
    std::string m = file + ": ";
    if (!field.empty()) m += field + ": ";
    return m + reason;
}

// The names carry their article because the callers put them straight after "found ". Signed and
// unsigned integers share one name, since the parser's distinction means nothing to someone
// editing the file.
const char* TypeName(const json& j) {
    switch (j.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return "a boolean";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            return "an integer";
        case json::value_t::number_float:
            return "a number";
        case json::value_t::string:
            return "a string";
        case json::value_t::array:
            return "an array";
        case json::value_t::object:
            return "an object";
        default:
            return "something else";
    }
}

// The stream's default of six significant digits hides the noise of float values: 0.45f widened to
// double shows as 0.45, not 0.449999988.
std::string Num(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

// Walks a JSON value, naming every field it reads so that errors can say where they are. With an
// error list, Guard() notes an error and reading goes on with the next field; without one, the
// first error is thrown.
class Reader {
public:
    // Keeps references to the file name and the value, so both must outlive the reader and every
    // reader made from it by Field or Index. The path is its own copy, and the error list belongs
    // to the caller.
    Reader(const std::string& file, const json& value, std::string path, ErrorList* errors = nullptr)
        : m_File(file), m_Value(value), m_Path(std::move(path)), m_Errors(errors) {}

    // Throws even when there is an error list; it is the Guard around the call that turns the
    // throw into a noted error. Call it on the reader of the field to blame, because the message
    // takes that reader's path.
    [[noreturn]] void Fail(const std::string& reason) const { throw LevelFileError(m_File, m_Path, reason); }

    // Runs `read`; false when it failed (the error is noted, or thrown without a list).
    template <class F>
    bool Guard(F&& read) const {
        // Only LevelFileError is caught. An exception of the JSON library passes through and ends
        // up in CheckLevelText. What `read` assigned before it threw stays assigned.
        try {
            read();
            return true;
        } catch (const LevelFileError& e) {
            Note(e);
            return false;
        }
    }
    void Note(const LevelFileError& e) const {
        // Without a list the error leaves Guard as well, so a caller sees false from Guard only
        // when there is a list.
        if (!m_Errors) throw e;
        m_Errors->push_back(e);
    }
    // Only a difference between two calls tells something: ReadUnits compares the count before and
    // after a check. Without a list it stays 0, as the first error would have been thrown already.
    size_t ErrorCount() const { return m_Errors ? m_Errors->size() : 0; }

    const json& value() const { return m_Value; }
    const std::string& path() const { return m_Path; }

    // An object whose every key is in `allowed`.
    void ExpectObject(std::initializer_list<const char*> allowed) const {
        // A value of the wrong type throws, while an unknown key below is only noted. With an
        // error list, an object with a misspelt field therefore still counts as readable and its
        // other fields are read.
        if (!m_Value.is_object()) Fail(std::string("expected an object, found ") + TypeName(m_Value));
        for (auto it = m_Value.begin(); it != m_Value.end(); ++it) {
            bool known = false;
            // The key is a std::string, so this compares the characters, not the pointers.
            for (const char* a : allowed) known = known || it.key() == a;
            if (!known) {
                std::string list;
                for (const char* a : allowed) list += std::string(list.empty() ? "" : ", ") + a;
                Note(LevelFileError(m_File, Child(it.key()), "unknown field (known fields: " + list + ")"));
            }
        }
    }

    // False as well for a value that is not an object. A field present with the value null counts
    // as there, and the typed read that follows refuses it.
    bool Has(const char* key) const { return m_Value.contains(key); }

    // The new reader refers to the value inside the same document and passes the error list on. On
    // a value that is not an object, the field is reported as missing.
    Reader Field(const char* key) const {
        if (!m_Value.contains(key)) throw LevelFileError(m_File, Child(key), "missing required field");
        return Reader(m_File, m_Value.at(key), Child(key), m_Errors);
    }

    // The index must be below the array's size: past the end the library throws its own exception,
    // which Guard does not catch. Loops take their bound from ArraySize for that reason.
    Reader Index(size_t i) const {
        return Reader(m_File, m_Value.at(i), m_Path + "[" + std::to_string(i) + "]", m_Errors);
    }

    // With an error list, a wrong count is noted and the entries that can be read are: none of
    // something that is not an array, the first `max` of a longer one.
    size_t ArraySize(size_t min, size_t max) const {
        // The count lives outside the lambda so that it survives the throw. With a maximum of 3
        // and 5 entries, n becomes 3, the error is noted and 3 is returned; for a string in place
        // of the array it stays 0.
        size_t n = 0;
        Guard([&] {
            if (!m_Value.is_array()) Fail(std::string("expected an array, found ") + TypeName(m_Value));
            n = std::min(m_Value.size(), max);
            if (m_Value.size() < min || m_Value.size() > max)
                Fail("expected " + std::to_string(min) + " to " + std::to_string(max) + " entries, found " +
                     std::to_string(m_Value.size()));
        });
        return n;
    }

    int Int(long long min, long long max) const {
        // True for signed and unsigned integers alike, but not for 5.0, which the parser stores as
        // a floating-point number.
        if (!m_Value.is_number_integer())
            Fail(std::string("expected an integer, found ") + TypeName(m_Value));
        // The parser stores large positive numbers as unsigned, and a plain conversion could turn
        // them negative: 18446744073709551615 would become -1, which maxLevel accepts. Capped at
        // 2^62, such a number stays positive and beyond every range used here; the message then
        // shows the cap, not the number written.
        long long v = m_Value.is_number_unsigned() ? static_cast<long long>(std::min<unsigned long long>(
                                                         m_Value.get<unsigned long long>(), 1ull << 62))
                                                   : m_Value.get<long long>();
        if (v < min || v > max)
            Fail("value " + std::to_string(v) + " is out of range " + std::to_string(min) + " .. " +
                 std::to_string(max));
        // The value survives the narrowing because it is within min and max, so these must
        // themselves fit an int. The widest range passed in this code ends at 1000000.
        return static_cast<int>(v);
    }

    // Integers are accepted too, so a file may write 3 for 3.0. The range is tested on the double,
    // before the narrowing to float, and minExclusive refuses the lower bound itself: a moveSpeed
    // of 0 fails with min 0.
    float Float(double min, double max, bool minExclusive = false) const {
        if (!m_Value.is_number()) Fail(std::string("expected a number, found ") + TypeName(m_Value));
        double v = m_Value.get<double>();
        if (!std::isfinite(v) || v < min || v > max || (minExclusive && v == min))
            Fail("value " + Num(v) + " is out of range " + (minExclusive ? "above " : "") + Num(min) +
                 " .. " + Num(max));
        return static_cast<float>(v);
    }

    // Only the JSON literals pass; 0, 1 and "true" are refused.
    bool Bool() const {
        if (!m_Value.is_boolean()) Fail(std::string("expected true or false, found ") + TypeName(m_Value));
        return m_Value.get<bool>();
    }

    // The checks run from type to emptiness to length to control characters, and the first that
    // fails is the one reported.
    std::string String(size_t maxLength = 200) const {
        if (!m_Value.is_string()) Fail(std::string("expected a string, found ") + TypeName(m_Value));
        std::string s = m_Value.get<std::string>();
        if (s.empty()) Fail("must not be empty");
        // Characters, not bytes: a name in another script is as long as it looks. The parser has
        // checked that the text is UTF-8, so every character has one lead byte.
        size_t characters = 0;
        // Continuation bytes have the form 10xxxxxx and are skipped: "é" is the bytes C3 A9, and
        // A9 & C0 gives 80, so it counts once.
        for (unsigned char c : s) characters += (c & 0xC0) != 0x80;
        if (characters > maxLength) Fail("longer than " + std::to_string(maxLength) + " characters");
        // The loop variable is unsigned on purpose: as a signed char, every byte of a non-ASCII
        // character would be negative, so below 0x20, and would be refused.
        for (unsigned char c : s)
            if (c < 0x20) Fail("contains a control character");
        return s;
    }

    // The length is tested first, so the element reads below cannot run past the end. An error in
    // one number names that element, for example "position[1]".
    sk::Vec3 Vec3(double limit = 10000.0) const {
        if (!m_Value.is_array() || m_Value.size() != 3)
            Fail(std::string("expected [x, y, z], found ") +
                 (m_Value.is_array() ? "an array of " + std::to_string(m_Value.size()) : TypeName(m_Value)));
        sk::Vec3 v;
        for (int i = 0; i < 3; ++i) v[i] = Index(static_cast<size_t>(i)).Float(-limit, limit);
        return v;
    }

    // The result's y holds the file's second number, which is a z extent; users of
    // LevelGround::Size must read Size.y as depth. Each number must be above min, and may equal
    // max.
    sk::Vec2 Vec2(double min, double max) const {
        if (!m_Value.is_array() || m_Value.size() != 2)
            Fail(std::string("expected [x, z], found ") +
                 (m_Value.is_array() ? "an array of " + std::to_string(m_Value.size()) : TypeName(m_Value)));
        return {Index(0).Float(min, max, true), Index(1).Float(min, max, true)};
    }

private:
    // The root has an empty path, so its fields are called "tracks", not ".tracks".
    std::string Child(const std::string& key) const { return m_Path.empty() ? key : m_Path + "." + key; }

    // References, so that making a reader for each field copies no JSON.
    const std::string& m_File;
    const json& m_Value;
    std::string m_Path;
    // Not owned. Null selects the mode in which the first error is thrown.
    ErrorList* m_Errors;
};

// A field that is absent or refused keeps the value a fresh LevelTrack has, because the read
// throws before its assignment happens. The caller recognises a track without a usable name by its
// empty ObjectName.
LevelTrack ReadTrack(const Reader& r) {
    LevelTrack t;
    // Clears the name a fresh LevelTrack may carry, so that ReadTracks never compares a default as
    // if the file had given it.
    t.ObjectName.clear();
    if (!r.Guard([&] { r.ExpectObject({"object", "basePrice", "multiplier", "maxLevel"}); })) return t;
    r.Guard([&] { t.ObjectName = r.Field("object").String(64); });
    if (r.Has("basePrice")) r.Guard([&] { t.BasePrice = r.Field("basePrice").Float(0.0, 1e9, true); });
    if (r.Has("multiplier")) r.Guard([&] { t.Multiplier = r.Field("multiplier").Float(1.0, 10.0); });
    if (r.Has("maxLevel")) r.Guard([&] { t.MaxLevel = r.Field("maxLevel").Int(-1, 1000); });
    return t;
}

// Reads the three tracks, all required, then checks their names against each other and against the
// built objects. A track whose name could not be read is left out of the name checks, as its own
// error is already noted.
void ReadTracks(const Reader& root, LevelFile& level) {
    if (!root.Guard([&] { root.Field("tracks").ExpectObject({"time", "size", "speed"}); })) return;
    // Outside a Guard this would stop the whole reading if it threw; it cannot, since the line
    // above has just fetched the same field. The same pattern of a guarded probe and then a plain
    // fetch returns throughout ReadLevel.
    Reader tracks = root.Field("tracks");
    struct Entry {
        const char* key;
        LevelTrack& track;
    };
    // Ties each key to the member it fills; the references let the loop write straight into the
    // level.
    const Entry entries[] = {
        {"time", level.TimeTrack}, {"size", level.SizeTrack}, {"speed", level.SpeedTrack}};
    // Object name to the key of the first track that uses it.
    std::map<std::string, const char*> taken;
    for (const Entry& e : entries) {
        // Only tests that the track is there. When it is missing, the error is noted and the name
        // emptied, so that no default name remains in the level.
        if (!tracks.Guard([&] { tracks.Field(e.key); })) {
            e.track.ObjectName.clear();
            continue;
        }
        Reader track = tracks.Field(e.key);
        e.track = ReadTrack(track);
        const std::string& name = e.track.ObjectName;
        if (name.empty()) continue;
        // Both tests sit in one Guard, so a name that is taken and also reserved is reported once,
        // as taken.
        track.Guard([&] {
            Reader object = track.Field("object");
            // The object's name is part of the stored keys: two tracks on one name would share them.
            if (auto it = taken.find(name); it != taken.end())
                object.Fail(std::string("same object name as tracks.") + it->second + ".object");
            if (BuiltObjectNames().count(name))
                object.Fail("\"" + name +
                            "\" is the name of an object every level builds; a tap or a search by that name "
                            "would find the track instead. Choose another name");
        });
        // Runs after a refused name too. emplace leaves an existing entry alone, so if all three
        // tracks share a name, both later ones are reported against the first.
        taken.emplace(name, e.key);
    }
}

// Carries a unit that may be only partly read; the errors themselves are already in the list.
struct ReadUnitResult {
    bool ok = false;  // kind and position were read: the unit takes part in the level's rules
    LevelUnit unit;
};

// Riders take the jeep's seats: only their kind and damage are theirs.
ReadUnitResult ReadUnit(const Reader& r, bool rider) {
    // Calls itself for the riders of a jeep, and goes one level deep only: a rider's allowed
    // fields include no "riders", and the rider branch returns before that part.
    ReadUnitResult out;
    LevelUnit& u = out.unit;
    // With an error list this is false only for something that is not an object; an unknown field
    // is noted and the unit is still read.
    const bool shape = r.Guard([&] {
        if (rider)
            r.ExpectObject({"kind", "damage"});
        else
            r.ExpectObject({"kind", "damage", "position", "rotation", "riders"});
    });
    if (!shape) return out;
    const bool kindOk = r.Guard([&] {
        Reader kind = r.Field("kind");
        std::string name = kind.String(32);
        auto k = UnitKindFromString(name);
        // The spelling must match exactly, upper and lower case included; ToString gives the
        // accepted names.
        if (!k)
            kind.Fail("unknown kind \"" + name +
                      "\" (expected smallSoldier, bigSoldier, jeep, tank or gold)");
        if (rider && *k != UnitKind::SmallSoldier && *k != UnitKind::BigSoldier)
            kind.Fail("a jeep's rider must be a smallSoldier or a bigSoldier, not " + name);
        u.Kind = *k;
    });
    // A wrong damage is noted but does not spoil the unit, as no placement rule needs it. Left
    // unset, it makes FightDamage use the kind's default, which differs from a written 0.
    if (r.Has("damage")) r.Guard([&] { u.Damage = r.Field("damage").Int(0, 1000000); });
    // Nothing below applies to a rider, so it counts as read once its kind is known.
    if (rider) {
        out.ok = kindOk;
        return out;
    }
    const bool positionOk = r.Guard([&] { u.Position = r.Field("position").Vec3(); });
    if (r.Has("rotation")) r.Guard([&] { u.Yaw = r.Field("rotation").Float(-3600.0, 3600.0); });
    // Skipped when the kind could not be read: whether riders are allowed cannot be told then, and
    // a second error would only mislead.
    if (r.Has("riders") && kindOk) {
        Reader riders = r.Field("riders");
        if (u.Kind != UnitKind::Jeep) {
            // The Guard around a bare Fail turns it into a noted error, so the unit itself is kept
            // and still takes part in the placement checks.
            r.Guard([&] { riders.Fail("only a jeep carries riders"); });
        } else {
            // With four riders the count is noted as wrong and the first three are still read.
            size_t n = riders.ArraySize(0, 3);  // a jeep has three seats
            for (size_t i = 0; i < n; ++i) {
                ReadUnitResult rider = ReadUnit(riders.Index(i), true);
                // A rider that could not be read is dropped while its jeep stays usable.
                if (rider.ok) u.Riders.push_back(std::move(rider.unit));
            }
        }
    }
    out.ok = kindOk && positionOk;
    return out;
}

// Returns nothing when the kind, position, scale or solid flag was refused, so the later check
// against units sees only props whose box is known. A wrong rotation is noted, but the prop is
// kept with its default yaw.
std::optional<LevelProp> ReadProp(const Reader& r) {
    if (!r.Guard([&] { r.ExpectObject({"kind", "position", "rotation", "scale", "solid"}); }))
        return std::nullopt;
    LevelProp p;
    bool ok = r.Guard([&] {
        Reader kind = r.Field("kind");
        p.Kind = kind.String(32);
        static const std::set<std::string> kinds = {"PropTree", "PropRock", "PropCrate", "PropBarrier"};
        if (!kinds.count(p.Kind))
            kind.Fail("unknown prop kind \"" + p.Kind +
                      "\" (expected PropTree, PropRock, PropCrate or PropBarrier)");
    });
    // The Guard stands to the left of && so that it runs even when ok is already false; the other
    // way round, an error in the position would stay hidden until the kind was corrected.
    ok = r.Guard([&] { p.Position = r.Field("position").Vec3(); }) && ok;
    if (r.Has("rotation")) r.Guard([&] { p.Yaw = r.Field("rotation").Float(-3600.0, 3600.0); });
    // Must come before the scale, whose upper limit depends on p.Solid.
    if (r.Has("solid")) ok = r.Guard([&] { p.Solid = r.Field("solid").Bool(); }) && ok;
    if (r.Has("scale")) {
        ok = r.Guard([&] {
            Reader s = r.Field("scale");
            // Vec3 first refuses anything beyond ±10000 or not a number; the tighter limits follow
            // below. A scale of [1, 12, 1] passes for scenery and fails for a solid prop, with the
            // error on scale[1].
            p.Scale = s.Vec3();
            // A solid prop's box grows with its scale, and so does what it costs the physics.
            const float limit = p.Solid ? kMaxSolidScale : 100.f;
            for (int i = 0; i < 3; ++i)
                if (p.Scale[i] <= 0.f || p.Scale[i] > limit)
                    s.Index(static_cast<size_t>(i))
                        .Fail("value " + Num(p.Scale[i]) + " is out of range above 0 .. " + Num(limit) +
                              (p.Solid ? " (a solid prop's scale)" : ""));
        }) && ok;
    }
    if (!ok) return std::nullopt;
    return p;
}

// Throws when the point is off the ground, so callers wrap it in a Guard. `position` is only there
// to name the field; the point itself comes in `p`. A point exactly on the edge is accepted.
void CheckOnGround(const Reader& position, const sk::Vec3& p, const LevelGround& g, const char* what) {
    // Half extents, with Size.y as the depth along z: a centre at 0, 0 and a size of 20 by 40 give
    // x -10 .. 10 and z -20 .. 20.
    float hx = g.Size.x / 2.f, hz = g.Size.y / 2.f;
    if (std::abs(p.x - g.Center.x) > hx || std::abs(p.z - g.Center.z) > hz)
        position.Fail(std::string(what) + " at (" + Num(p.x) + ", " + Num(p.z) +
                      ") is outside the ground (x " + Num(g.Center.x - hx) + " .. " + Num(g.Center.x + hx) +
                      ", z " + Num(g.Center.z - hz) + " .. " + Num(g.Center.z + hz) + ")");
    // Heights count from the ground's centre height, with 0.01 of slack below for rounding. The
    // error goes to the second element of the position, since x and z have passed by now.
    if (p.y < g.Center.y - 0.01f || p.y > g.Center.y + 20.f)
        position.Index(1).Fail(std::string(what) + " height " + Num(p.y) + " is out of range " +
                               Num(g.Center.y) + " .. " + Num(g.Center.y + 20.f) +
                               " (the ground's top and 20 above it)");
}

// The boss walks straight towards the hole's fight position and must meet the hole there.
void CheckBossPath(const Reader& position, const sk::Vec3& b, const LevelGround& g) {
    // Tested first because this message explains the most. With kFightX at 0, x may run from -0.5
    // to 0.5, and the height may differ from the ground's by as much.
    if (std::abs(b.x - kFightX) > kBossLineTolerance || std::abs(b.y - g.Center.y) > kBossLineTolerance)
        position.Fail("the boss at (" + Num(b.x) + ", " + Num(b.y) + ", " + Num(b.z) +
                      ") is off the hole's line: it walks straight along -z and must stand at x " +
                      Num(kFightX) + " and on the ground (height " + Num(g.Center.y) + "), each within " +
                      Num(kBossLineTolerance) + ", or it never reaches the hole");
    // Standing exactly at the fight position is refused too, as there would be no way left to
    // walk.
    if (b.z <= kFightZ)
        position.Index(2).Fail("the boss at z " + Num(b.z) + " stands behind the hole's fight position (z " +
                               Num(kFightZ) + "); it must stand ahead of it, on the +z side");
    // Adds the edges of the field, and narrows the height downwards: the boss may stand at most
    // 0.01 below the ground's height.
    CheckOnGround(position, b, g, "the boss");
}

// Units whose footprints overlap, each named once with the first earlier unit it overlaps. A grid of
// cells as wide as the largest footprint pair keeps this linear in the number of units.
void CheckOverlaps(const Reader& units, const std::vector<LevelUnit>& list,
                   const std::vector<size_t>& index) {
    // 3.6 wide. Two units that overlap are less than 3.6 apart, so their cells differ by at most
    // one in each direction and looking at 3 by 3 cells finds every pair.
    const float cell = 2.f * kMaxFootprint;
    // Puts cx in the upper 32 bits and cz in the lower. The cast to uint32_t matters for negative
    // cz: sign-extended to 64 bits, it would overwrite the half that holds cx. Positions within
    // ±10000 give cells of about ±2778, so nothing is cut off.
    auto key = [](long long cx, long long cz) {
        return (static_cast<uint64_t>(cx) << 32) ^ static_cast<uint32_t>(cz);
    };
    std::unordered_map<uint64_t, std::vector<size_t>> grid;
    for (size_t i = 0; i < list.size(); ++i) {
        const LevelUnit& u = list[i];
        // floor, not a plain cast: a cast rounds towards zero and would put -3 and 3 in the same
        // cell, making the cells around zero twice as wide as the others.
        const long long cx = static_cast<long long>(std::floor(u.Position.x / cell));
        const long long cz = static_cast<long long>(std::floor(u.Position.z / cell));
        const float ru = kFootprint[static_cast<int>(u.Kind)];
        bool reported = false;
        // `reported` ends both cell loops once the unit has been named, since the break further
        // down leaves only the innermost loop.
        for (long long dx = -1; dx <= 1 && !reported; ++dx) {
            for (long long dz = -1; dz <= 1 && !reported; ++dz) {
                // find instead of operator[], so that looking at empty neighbours does not fill
                // the map with empty cells.
                auto it = grid.find(key(cx + dx, cz + dz));
                if (it == grid.end()) continue;
                for (size_t j : it->second) {
                    const LevelUnit& o = list[j];
                    // Radii of 0.3 and 0.45 need 0.75 between the centres: 0.7 apart is an
                    // overlap, exactly the sum is not.
                    const float need = ru + kFootprint[static_cast<int>(o.Kind)];
                    // Measured flat, in x and z. Units at different heights over the same spot
                    // count as overlapping.
                    const float d = std::hypot(u.Position.x - o.Position.x, u.Position.z - o.Position.z);
                    if (d >= need) continue;
                    // The reader of this unit is looked up through `index`, because a place in
                    // `list` is not always the place in the file.
                    units.Index(index[i]).Guard([&] {
                        units.Index(index[i])
                            .Field("position")
                            .Fail("the " + std::string(ToString(u.Kind)) + " overlaps units[" +
                                  std::to_string(index[j]) + "] (a " + ToString(o.Kind) + ") " + Num(d) +
                                  " away; their footprints need " + Num(need) + " between their centres");
                    });
                    reported = true;
                    break;
                }
            }
        }
        // Added only after its own search, so a unit never meets itself and each pair is looked at
        // once, from the later unit.
        grid[key(cx, cz)].push_back(i);
    }
}

// The units, each checked where it stands; false when one of them could not be read or placed.
bool ReadUnits(const Reader& units, LevelFile& level, bool groundOk, bool holeOk,
               std::vector<size_t>& index) {
    // Reads first and checks overlaps last, when all units are known. `index` grows in step with
    // level.Units: if units[1] is unreadable, level.Units[1] is the file's units[2] and index
    // holds 0, 2.
    size_t n = units.ArraySize(1, 10000);
    bool ok = n > 0;
    level.Units.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        Reader u = units.Index(i);
        ReadUnitResult read = ReadUnit(u, false);
        if (!read.ok) {
            ok = false;
            continue;
        }
        const sk::Vec3& p = read.unit.Position;
        // When the ground could not be read, its test counts as passed; otherwise every unit would
        // be reported against a ground the file did not mean.
        bool placed =
            !groundOk || u.Guard([&] { CheckOnGround(u.Field("position"), p, level.Ground, "the unit"); });
        // `placed` stands on the right, so the distance to the hole is tested even for a unit that
        // is off the ground, and both errors appear in one run.
        if (holeOk)
            placed = u.Guard([&] {
                // Flat distance, heights ignored. Exactly 3 is far enough.
                float d = std::hypot(p.x - level.Hole.Position.x, p.z - level.Hole.Position.z);
                if (d < kHoleClearRadius)
                    u.Field("position")
                        .Fail("stands " + Num(d) + " from the hole's start; keep at least " +
                              Num(kHoleClearRadius) + " clear, or it falls in on the menu");
            }) && placed;
        // A misplaced unit makes the result false but is still stored, so that the overlap and
        // prop checks see it too.
        ok = ok && placed;
        level.Units.push_back(std::move(read.unit));
        index.push_back(i);
    }
    // CheckOverlaps returns nothing; a grown error count is how an overlap shows.
    const size_t before = units.ErrorCount();
    CheckOverlaps(units, level.Units, index);
    return ok && units.ErrorCount() == before;
}

// Units standing inside a solid prop's box, each named once: the physics would push them out of
// it on every step.
void CheckClearOfSolidProps(const Reader& units, const std::vector<LevelUnit>& list,
                            const std::vector<size_t>& index, const std::vector<LevelProp>& props,
                            const std::vector<size_t>& propIndex) {
    // `index` and `propIndex` give the places in the file of the entries of `list` and `props`,
    // and must be as long as these. Every unit is tested against every solid prop, without a grid
    // as in CheckOverlaps.
    for (size_t i = 0; i < list.size(); ++i) {
        const LevelUnit& u = list[i];
        const float r = kFootprint[static_cast<int>(u.Kind)];
        for (size_t j = 0; j < props.size(); ++j) {
            const LevelProp& p = props[j];
            if (!p.Solid) continue;
            // Half the width and depth of the solid box after scaling; the height plays no part.
            const float hx = 0.5f * kSolidPropBox.x * p.Scale.x, hz = 0.5f * kSolidPropBox.z * p.Scale.z;
            const sk::Vec3 d(u.Position.x - p.Position.x, 0.f, u.Position.z - p.Position.z);
            // A cheap first test that holds for any yaw: the box fits in a circle whose radius is
            // its half diagonal. With hx 3, hz 4 and a unit radius of 0.3, nothing beyond 5.3 can
            // touch, and the rotation below is spared.
            if (glm::length(d) > r + std::hypot(hx, hz)) continue;
            // Into the box's own axes, then the nearest point of its footprint.
            const sk::Vec3 local = glm::inverse(sk::EulerDegrees(0.f, p.Yaw, 0.f)) * d;
            // Clamping leaves a point inside the box where it is, giving distance 0. With half
            // sizes of 1 and a local offset of 1.2, 0.5 the nearest point is 1, 0.5: 0.2 away, so
            // a unit of radius 0.3 is reported.
            const float nx = std::clamp(local.x, -hx, hx), nz = std::clamp(local.z, -hz, hz);
            if (std::hypot(local.x - nx, local.z - nz) >= r) continue;
            units.Index(index[i]).Guard([&] {
                units.Index(index[i])
                    .Field("position")
                    .Fail("the " + std::string(ToString(u.Kind)) + " stands in props[" +
                          std::to_string(propIndex[j]) + "] (a solid " + p.Kind +
                          "); keep units clear of solid props");
            });
            // On to the next unit after one hit, so a unit between two props is named for the
            // first only.
            break;
        }
    }
}

// With an error list the reading goes on past mistakes, so the level returned may be incomplete;
// only an empty list says that it is valid. The ...Ok flags record which parts can be relied on by
// the checks that compare parts with each other.
LevelFile ReadLevel(const Reader& root) {
    LevelFile level;
    if (!root.Guard([&] {
            root.ExpectObject({"name", "sceneIndex", "bonus", "rewards", "tracks", "hole", "boss", "ground",
                               "units", "props"});
        }))
        return level;
    // Read without a Has test, so a missing name is an error; this is how required fields differ
    // from optional ones in this function.
    root.Guard([&] { level.Name = root.Field("name").String(100); });
    root.Guard([&] { level.SceneIndex = root.Field("sceneIndex").Int(0, 9999); });
    if (root.Has("bonus")) root.Guard([&] { level.IsBonusLevel = root.Field("bonus").Bool(); });

    if (root.Has("rewards")) {
        Reader r = root.Field("rewards");
        // The inner fields are read only if this is an object. A refused amount keeps its default
        // and does not affect the other two.
        if (r.Guard([&] { r.ExpectObject({"small", "big", "vehicle"}); })) {
            if (r.Has("small")) r.Guard([&] { level.Rewards.Small = r.Field("small").Int(0, 1000000); });
            if (r.Has("big")) r.Guard([&] { level.Rewards.Big = r.Field("big").Int(0, 1000000); });
            if (r.Has("vehicle"))
                r.Guard([&] { level.Rewards.Vehicle = r.Field("vehicle").Int(0, 1000000); });
        }
    }

    ReadTracks(root, level);

    // True from the start: a level without a "ground" uses the default ground, and the units are
    // checked against that.
    bool groundOk = true;
    if (root.Has("ground")) {
        Reader g = root.Field("ground");
        groundOk = g.Guard([&] { g.ExpectObject({"center", "size", "walls"}); });
        if (groundOk) {
            // The size is read even after a bad centre, because its Guard comes before &&
            // groundOk. A wrong "walls" leaves groundOk alone, as no check here depends on the
            // walls.
            if (g.Has("center")) groundOk = g.Guard([&] { level.Ground.Center = g.Field("center").Vec3(); });
            if (g.Has("size"))
                groundOk =
                    g.Guard([&] { level.Ground.Size = g.Field("size").Vec2(1.0, 1000.0); }) && groundOk;
            if (g.Has("walls")) g.Guard([&] { level.Ground.Walls = g.Field("walls").Bool(); });
        }
        // The hole always glides to the same spot for the fight; it must not hang off the field.
        if (groundOk)
            groundOk = g.Guard([&] {
                // Size.y is again the depth along z. Failing here clears groundOk, so units, hole
                // and boss are not measured against a field that has to change anyway.
                const LevelGround& gr = level.Ground;
                if (std::abs(kFightX - gr.Center.x) > gr.Size.x / 2.f ||
                    std::abs(kFightZ - gr.Center.z) > gr.Size.y / 2.f)
                    g.Fail("the ground must include the hole's fight position (" + Num(kFightX) + ", " +
                           Num(kFightZ) + ")");
            });
    }

    // From here on holeOk means that the position was read. A wrong moveSpeed does not clear it,
    // and neither does a hole off the ground, so the units' distance to the hole is still tested.
    bool holeOk = root.Guard([&] { root.Field("hole").ExpectObject({"position", "moveSpeed"}); });
    if (holeOk) {
        Reader hole = root.Field("hole");
        holeOk = hole.Guard([&] { level.Hole.Position = hole.Field("position").Vec3(); });
        if (holeOk && groundOk)
            hole.Guard([&] {
                CheckOnGround(hole.Field("position"), level.Hole.Position, level.Ground, "the hole");
            });
        if (hole.Has("moveSpeed"))
            hole.Guard([&] { level.Hole.MoveSpeed = hole.Field("moveSpeed").Float(0.0, 200.0, true); });
    }

    // Required on a bonus level as well.
    bool bossOk = root.Guard([&] { root.Field("boss").ExpectObject({"position", "damageThreshold"}); });
    if (bossOk) {
        Reader boss = root.Field("boss");
        bossOk = boss.Guard([&] { level.Boss.Position = boss.Field("position").Vec3(); });
        // Read whether or not the position was good, so both mistakes show at once.
        boss.Guard([&] { level.Boss.DamageThreshold = boss.Field("damageThreshold").Float(0.0, 1.0); });
        // Unlike the hole, a boss in the wrong place clears its flag, because the room check at
        // the end would measure from that place.
        if (bossOk && groundOk)
            bossOk =
                boss.Guard([&] { CheckBossPath(boss.Field("position"), level.Boss.Position, level.Ground); });
    }

    std::vector<size_t> unitIndex;  // each unit's place in the file
    const bool hasUnits = root.Guard([&] { root.Field("units"); });
    // && keeps ReadUnits from fetching a missing field, which would throw outside any Guard.
    const bool unitsOk = hasUnits && ReadUnits(root.Field("units"), level, groundOk, holeOk, unitIndex);

    // The same bookkeeping as unitIndex: props that are refused leave gaps between the file's
    // numbering and level.Props.
    std::vector<size_t> propIndex;
    if (root.Has("props")) {
        Reader props = root.Field("props");
        size_t np = props.ArraySize(0, 2000);
        size_t solid = 0;
        for (size_t i = 0; i < np; ++i) {
            std::optional<LevelProp> p = ReadProp(props.Index(i));
            if (!p) continue;
            // Compares with == so that the error appears once, at the 101st solid prop, and not
            // again for each one after it. The counter moves only for solid props.
            if (p->Solid && ++solid == kMaxSolidProps + 1)
                props.Index(i).Guard([&] {
                    props.Index(i).Field("solid").Fail(
                        "more than " + std::to_string(kMaxSolidProps) +
                        " solid props; make the rest scenery (\"solid\": false)");
                });
            level.Props.push_back(*p);
            propIndex.push_back(i);
        }
    }
    // Runs whatever the other flags say, as it needs only units and props that were read; with
    // either list empty it does nothing.
    if (hasUnits) CheckClearOfSolidProps(root.Field("units"), level.Units, unitIndex, level.Props, propIndex);

    // With every unit swallowed, the army must leave the boss room to walk. A bonus level has no
    // fight.
    if (!level.IsBonusLevel && unitsOk && bossOk && holeOk && groundOk) {
        // The formation depends on the number of units and on the hole's height, and the distance
        // on the boss, so this is worked out only when all of them were read and well placed.
        const LevelFacts facts = ComputeFacts(level);
        if (facts.BossDistance < kBossClearance)
            root.Guard([&] {
                // Gets the army's far end back from the distance. With the boss at z 60, a
                // distance of 4 gives z 56, "4 short of the boss's start"; a distance of -3 gives
                // z 63, "3 beyond" it.
                const float farZ = level.Boss.Position.z - facts.BossDistance;
                const std::string where = facts.BossDistance >= 0.f
                                              ? Num(facts.BossDistance) + " short of the boss's start"
                                              : Num(-facts.BossDistance) + " beyond the boss's start";
                root.Field("boss")
                    .Field("position")
                    .Fail("the army's formation with every unit swallowed (hole at size level 0) is " +
                          Num(facts.FormationDepth) + " deep and reaches z " + Num(farZ) + ", " + where +
                          "; keep at least " + Num(kBossClearance) +
                          " between them: move the boss further out, or field fewer gold piles and vehicles "
                          "(they stand four to a row, 7.5 apart)");
            });
    }
    return level;
}

// Turns the reader's false and error text into a LevelFileError without a field, so callers handle
// one kind of error for reading, parsing and rules.
std::string ReadText(const std::filesystem::path& path) {
    std::string text, error;
    if (!sk::ReadTextFile(path, text, error)) throw LevelFileError(path.string(), "", error);
    return text;
}

// A field written twice in one object would silently lose its first value; the parser does not
// say so, so the keys are watched while parsing.
class DuplicateKeyWatch {
public:
    // Called by the parser at every step. `m_Frames` holds one frame for each object or array
    // still open, which gives the path of the current place. Always returns true, since false
    // would make the parser drop the value.
    bool operator()(int /*depth*/, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
                m_Frames.push_back({false, 0, {}, {}});
                break;
            case json::parse_event_t::array_start:
                m_Frames.push_back({true, 0, {}, {}});
                break;
            case json::parse_event_t::key: {
                // The back frame is the object that owns the key, since its object_start came
                // before and inner containers have been popped.
                Frame& f = m_Frames.back();
                // Stored before the duplicate test, because Path reads it as the last part of the
                // path.
                f.key = parsed.get<std::string>();
                // Only the first duplicate is kept, as ParseJson reports one error.
                if (!f.keys.insert(f.key).second && m_Duplicate.empty()) m_Duplicate = Path();
                break;
            }
            case json::parse_event_t::object_end:
            case json::parse_event_t::array_end:
                // Pop first, then Next: a closed container is one finished entry of the array
                // around it, so the parent's index must move, not its own.
                m_Frames.pop_back();
                Next();
                break;
            case json::parse_event_t::value:
                Next();
                break;
        }
        return true;
    }
    const std::string& Duplicate() const { return m_Duplicate; }

private:
    // An open container: `index` is used for arrays, `key` and `keys` for objects.
    struct Frame {
        bool array;
        size_t index;
        std::string key;
        std::set<std::string> keys;
    };
    // Moves the index on after a finished entry. In an object there is nothing to count, as the
    // next key event replaces the key.
    void Next() {
        if (!m_Frames.empty() && m_Frames.back().array) ++m_Frames.back().index;
    }
    // For a second "damage" in the third unit, the frames are the root with key "units", an array
    // at index 2 and an object with key "damage", which gives "units[2].damage", the same form
    // Reader uses.
    std::string Path() const {
        std::string p;
        for (const Frame& f : m_Frames) {
            if (f.array)
                p += "[" + std::to_string(f.index) + "]";
            else
                p += (p.empty() ? "" : ".") + f.key;
        }
        return p;
    }
    std::vector<Frame> m_Frames;
    std::string m_Duplicate;
};

// Every failure leaves as a LevelFileError. The handler for parse_error comes before the one for
// its base class, so that syntax mistakes get their line and column.
json ParseJson(const std::string& text, const std::string& sourceName) {
    try {
        DuplicateKeyWatch watch;
        // std::ref because the parser takes its callback by value: it would otherwise fill a copy,
        // and `watch` would have nothing to report.
        json j = json::parse(text, std::ref(watch));
        // Thrown inside the try, but neither handler below takes it, as LevelFileError is not a
        // JSON exception.
        if (!watch.Duplicate().empty())
            throw LevelFileError(sourceName, watch.Duplicate(), "the field is given twice");
        return j;
    } catch (const json::parse_error& e) {
        // Byte offsets are hard to find by hand; give the line and column.
        size_t line = 1, col = 1;
        for (size_t i = 0; i + 1 < e.byte && i < text.size(); ++i) {
            if (text[i] == '\n') {
                ++line;
                col = 1;
            } else {
                ++col;
            }
        }
        std::string what = e.what();
        // Drops the library's bracketed exception name in front of the message, which says nothing
        // to someone editing a level.
        auto pos = what.find("parse error");
        if (pos != std::string::npos) what = what.substr(pos);
        throw LevelFileError(sourceName, "line " + std::to_string(line) + ", column " + std::to_string(col),
                             "not valid JSON (" + what + ")");
    } catch (const json::exception& e) {
        // Anything else the parser refuses (a number too large for a double, ...) is the file's
        // mistake too, never a reason to stop the program.
        std::string what = e.what();
        // Cuts the same bracketed prefix by its end, as these messages do not contain "parse
        // error". With no such prefix the text stays whole.
        if (auto pos = what.find("] "); pos != std::string::npos) what = what.substr(pos + 2);
        throw LevelFileError(sourceName, "", "not valid JSON (" + what + ")");
    }
}

}  // namespace

// The base class is initialised first, so Message reads the three strings before they are moved
// into the members.
LevelFileError::LevelFileError(std::string file, std::string field, std::string reason)
    : std::runtime_error(Message(file, field, reason)),
      m_File(std::move(file)),
      m_Field(std::move(field)),
      m_Reason(std::move(reason)) {}

// These are the spellings the level files use for "kind". UnitKindFromString compares against
// them, so changing one here changes what files may say.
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
    // Reached only for a value that is none of the enumerators.
    return "?";
}

// Searches by ToString, so the two directions cannot disagree. A new kind has to be added to the
// list here too, or files cannot name it.
std::optional<UnitKind> UnitKindFromString(const std::string& name) {
    for (UnitKind k :
         {UnitKind::SmallSoldier, UnitKind::BigSoldier, UnitKind::Jeep, UnitKind::Tank, UnitKind::Gold})
        if (name == ToString(k)) return k;
    return std::nullopt;
}

bool IsBuiltObjectName(const std::string& name) {
    return BuiltObjectNames().count(name) > 0;
}

// Used by FightDamage when a unit has no damage of its own.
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

// A unit's own damage plus that of its riders, so a jeep with a smallSoldier and a bigSoldier and
// no damage written gives 5 + 1 + 3 = 9. The sum is kept in a long long and capped at the largest
// int, so it cannot wrap to a negative number.
int FightDamage(const LevelUnit& unit) {
    long long sum = unit.Damage ? *unit.Damage : DefaultDamage(unit.Kind);
    for (const LevelUnit& r : unit.Riders) sum += FightDamage(r);
    return static_cast<int>(std::min<long long>(sum, std::numeric_limits<int>::max()));
}

// Assumes the best case for the player, every unit swallowed, as that gives the deepest formation
// the boss must have room for. Uses the level as it is and checks nothing itself.
LevelFacts ComputeFacts(const LevelFile& level) {
    LevelFacts f;
    int infantry = 0;
    for (const LevelUnit& u : level.Units) {
        ++f.UnitsByKind[static_cast<int>(u.Kind)];
        f.TotalDamage += FightDamage(u);
        const bool human = u.Kind == UnitKind::SmallSoldier || u.Kind == UnitKind::BigSoldier;
        // Adds 1 for a soldier and 0 for anything else. Only units on the field count; riders add
        // damage, but no units and no money.
        infantry += human;
        // A jeep is swallowed with its crew and pays once.
        f.Money += u.Kind == UnitKind::BigSoldier                         ? level.Rewards.Big
                   : u.Kind == UnitKind::Jeep || u.Kind == UnitKind::Tank ? level.Rewards.Vehicle
                                                                          : level.Rewards.Small;
    }
    // The growth below uses whole steps, as the integer division drops the rest: 23 units give 2
    // steps and a scale of 1.5, 24 give 1.75.
    f.Units = static_cast<int>(level.Units.size());
    // Every unit swallowed at size level 0: the hole has grown by a quarter per eight units.
    const float scale = 1.f + kGrowthPerEight * static_cast<float>(f.Units / 8);
    // The hole keeps its starting height and takes x and z from the fight position.
    const sk::Vec3 fight(kFightX, level.Hole.Position.y, kFightZ);
    // Everything that is not a soldier goes in as a vehicle, gold piles included, and takes up a
    // vehicle slot.
    const FightFormation formation =
        SoldiersController::LayoutFormation(fight, sk::Vec3(scale), infantry, f.Units - infantry);
    // Looks for the largest z, the end nearest the boss. Starting from LastSpawnPos gives a value
    // even when both slot lists are empty.
    float farZ = formation.LastSpawnPos.z;
    for (const sk::Vec3& p : formation.InfantrySlots) farZ = std::max(farZ, p.z);
    for (const sk::Vec3& p : formation.VehicleSlots) farZ = std::max(farZ, p.z);
    f.FormationDepth = farZ - kFightZ;
    // Negative when the formation reaches past the boss's start; ReadLevel words its message by
    // that sign.
    f.BossDistance = level.Boss.Position.z - farZ;
    return f;
}

// Reports LevelFileErrors in the result instead of throwing them. Text that does not parse gives
// one error and no Level; otherwise Level is normally set even when there are errors, so look at
// Errors before using it.
LevelCheck CheckLevelText(const std::string& text, const std::string& sourceName) {
    LevelCheck c;
    json j;
    try {
        j = ParseJson(text, sourceName);
    } catch (const LevelFileError& e) {
        c.Errors.push_back(e);
        return c;
    }
    try {
        // The readers refer to `j` and `sourceName`, which both live until this function returns;
        // the LevelFile holds its own values.
        c.Level = ReadLevel(Reader(sourceName, j, "", &c.Errors));
    } catch (const json::exception& e) {
        // The reader tests every value's type before it takes it; this is the last line of defence.
        c.Errors.emplace_back(sourceName, "", std::string("cannot read the file (") + e.what() + ")");
    }
    return c;
}

// A file that cannot be read gives a single error and no Level, just as broken JSON does.
LevelCheck CheckLevelFile(const std::filesystem::path& path) {
    LevelCheck c;
    std::string text;
    try {
        text = ReadText(path);
    } catch (const LevelFileError& e) {
        c.Errors.push_back(e);
        return c;
    }
    c = CheckLevelText(text, path.string());
    // The path is set here because CheckLevelText knows only a name for messages.
    if (c.Level) c.Level->Path = path;
    return c;
}

LevelFile ParseLevelFile(const std::string& text, const std::string& sourceName) {
    LevelCheck c = CheckLevelText(text, sourceName);
    // The first in reading order. The list comes from a check of the whole text, so this costs as
    // much as asking for every error.
    if (!c.Errors.empty()) throw c.Errors.front();
    // Level is set whenever Errors is empty, since each way of leaving it unset in CheckLevelText
    // also adds an error.
    return std::move(*c.Level);
}

LevelFile LoadLevelFile(const std::filesystem::path& path) {
    LevelFile level = ParseLevelFile(ReadText(path), path.string());
    level.Path = path;
    return level;
}

// Hands each listed file's path and text to `level`, in list order and without parsing it. Entries
// are checked one at a time, so `level` has already run for the earlier ones when a later entry
// throws.
void ForEachListedLevel(const std::filesystem::path& buildListPath,
                        const std::function<void(const std::filesystem::path&, std::string)>& level) {
    // A named variable, not a temporary, because the readers keep a reference to it; the same goes
    // for `j`.
    std::string file = buildListPath.string();
    json j = ParseJson(ReadText(buildListPath), file);
    // No error list here, so every Fail, unknown field or wrong count below leaves the function at
    // once.
    Reader root(file, j, "");
    root.ExpectObject({"levels"});
    Reader list = root.Field("levels");
    size_t n = list.ArraySize(1, 1000);
    std::map<std::string, std::string> stems;  // scene name -> the entry that has it
    for (size_t i = 0; i < n; ++i) {
        Reader entry = list.Index(i);
        std::filesystem::path rel = entry.String(200);
        // The comparison is exact, so ".JSON" is refused.
        if (rel.is_absolute() || rel.extension() != ".json")
            entry.Fail("expected a .json file name relative to the list's folder");
        // Scenes are reloaded by name: two entries with one name would reload the wrong level.
        if (auto [at, fresh] = stems.emplace(rel.stem().string(), rel.string()); !fresh)
            entry.Fail(at->second == rel.string()
                           ? "\"" + rel.string() + "\" is listed twice (scene names must be unique)"
                           : "\"" + rel.string() + "\" has the scene name \"" + at->first + "\" of \"" +
                                 at->second + "\", listed before it (scene names must be unique)");
        // Relative to the list's own folder, not to the working directory.
        const std::filesystem::path path = buildListPath.parent_path() / rel;
        std::string text;
        // A file that is not there is the list's mistake as much as the file's: say who named it.
        try {
            // Only the reading is inside the try. What `level` throws passes on unchanged, so a
            // mistake in a level file is reported under that file and not as the list's.
            text = ReadText(path);
        } catch (const LevelFileError& e) {
            entry.Fail("names \"" + rel.string() + "\", but " + e.what());
        }
        level(path, std::move(text));
    }
}

// All or nothing: the first level that fails to load throws, and the ones read before it are
// discarded. On success the order is that of the list.
std::vector<LevelFile> LoadLevelFiles(const std::filesystem::path& buildListPath) {
    std::vector<LevelFile> levels;
    ForEachListedLevel(buildListPath, [&](const std::filesystem::path& path, std::string text) {
        LevelFile level = ParseLevelFile(text, path.string());
        level.Path = path;
        levels.push_back(std::move(level));
    });
    return levels;
}

namespace {
// Empty until UseDefaultLevelsDir sets it. It has no lock, so set it before other threads ask for
// the folder.
std::filesystem::path g_DefaultLevelsDir;
}  // namespace

// An empty path takes the setting back, and DefaultLevelsDir returns its built-in choice again.
void UseDefaultLevelsDir(std::filesystem::path dir) {
    g_DefaultLevelsDir = std::move(dir);
}

// A folder set at run time comes first, then the one compiled in through SK_CONTENT_DIR. Whether
// the folder exists is not tested here.
std::filesystem::path DefaultLevelsDir() {
    if (!g_DefaultLevelsDir.empty()) return g_DefaultLevelsDir;
#ifdef SK_CONTENT_DIR
    return std::filesystem::path(SK_CONTENT_DIR) / "levels";
#else
    // Relative, so it depends on the directory the program is started from.
    return "content/levels";
#endif
}
