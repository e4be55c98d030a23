#include "content/LevelFile.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

using nlohmann::json;

namespace {

// Where the hole stands during the fight (x, z).
constexpr float kFightZ = -30.f;
// The hole swallows from the first frame, and size upgrades bought on the menu widen it: a unit
// this close to its start would fall in before the level begins.
constexpr float kHoleClearRadius = 3.f;

std::string Message(const std::string& file, const std::string& field, const std::string& reason) {
    std::string m = file + ": ";
    if (!field.empty()) m += field + ": ";
    return m + reason;
}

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

std::string Num(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

// Walks a JSON value, naming every field it reads so that errors can say where they are.
class Reader {
public:
    Reader(const std::string& file, const json& value, std::string path)
        : m_File(file), m_Value(value), m_Path(std::move(path)) {}

    [[noreturn]] void Fail(const std::string& reason) const { throw LevelFileError(m_File, m_Path, reason); }

    const json& value() const { return m_Value; }
    const std::string& path() const { return m_Path; }

    // An object whose every key is in `allowed`.
    void ExpectObject(std::initializer_list<const char*> allowed) const {
        if (!m_Value.is_object()) Fail(std::string("expected an object, found ") + TypeName(m_Value));
        for (auto it = m_Value.begin(); it != m_Value.end(); ++it) {
            bool known = false;
            for (const char* a : allowed) known = known || it.key() == a;
            if (!known) {
                std::string list;
                for (const char* a : allowed) list += std::string(list.empty() ? "" : ", ") + a;
                throw LevelFileError(m_File, Child(it.key()), "unknown field (known fields: " + list + ")");
            }
        }
    }

    bool Has(const char* key) const { return m_Value.contains(key); }

    Reader Field(const char* key) const {
        if (!m_Value.contains(key)) throw LevelFileError(m_File, Child(key), "missing required field");
        return Reader(m_File, m_Value.at(key), Child(key));
    }

    Reader Index(size_t i) const {
        return Reader(m_File, m_Value.at(i), m_Path + "[" + std::to_string(i) + "]");
    }

    size_t ArraySize(size_t min, size_t max) const {
        if (!m_Value.is_array()) Fail(std::string("expected an array, found ") + TypeName(m_Value));
        if (m_Value.size() < min || m_Value.size() > max)
            Fail("expected " + std::to_string(min) + " to " + std::to_string(max) + " entries, found " +
                 std::to_string(m_Value.size()));
        return m_Value.size();
    }

    int Int(long long min, long long max) const {
        if (!m_Value.is_number_integer())
            Fail(std::string("expected an integer, found ") + TypeName(m_Value));
        long long v = m_Value.is_number_unsigned() ? static_cast<long long>(std::min<unsigned long long>(
                                                         m_Value.get<unsigned long long>(), 1ull << 62))
                                                   : m_Value.get<long long>();
        if (v < min || v > max)
            Fail("value " + std::to_string(v) + " is out of range " + std::to_string(min) + " .. " +
                 std::to_string(max));
        return static_cast<int>(v);
    }

    float Float(double min, double max, bool minExclusive = false) const {
        if (!m_Value.is_number()) Fail(std::string("expected a number, found ") + TypeName(m_Value));
        double v = m_Value.get<double>();
        if (!std::isfinite(v) || v < min || v > max || (minExclusive && v == min))
            Fail("value " + Num(v) + " is out of range " + (minExclusive ? "above " : "") + Num(min) +
                 " .. " + Num(max));
        return static_cast<float>(v);
    }

    bool Bool() const {
        if (!m_Value.is_boolean()) Fail(std::string("expected true or false, found ") + TypeName(m_Value));
        return m_Value.get<bool>();
    }

    std::string String(size_t maxLength = 200) const {
        if (!m_Value.is_string()) Fail(std::string("expected a string, found ") + TypeName(m_Value));
        std::string s = m_Value.get<std::string>();
        if (s.empty()) Fail("must not be empty");
        if (s.size() > maxLength) Fail("longer than " + std::to_string(maxLength) + " characters");
        for (unsigned char c : s)
            if (c < 0x20) Fail("contains a control character");
        return s;
    }

    sk::Vec3 Vec3(double limit = 10000.0) const {
        if (!m_Value.is_array() || m_Value.size() != 3)
            Fail(std::string("expected [x, y, z], found ") +
                 (m_Value.is_array() ? "an array of " + std::to_string(m_Value.size()) : TypeName(m_Value)));
        sk::Vec3 v;
        for (int i = 0; i < 3; ++i) v[i] = Index(static_cast<size_t>(i)).Float(-limit, limit);
        return v;
    }

    sk::Vec2 Vec2(double min, double max) const {
        if (!m_Value.is_array() || m_Value.size() != 2)
            Fail(std::string("expected [x, z], found ") +
                 (m_Value.is_array() ? "an array of " + std::to_string(m_Value.size()) : TypeName(m_Value)));
        return {Index(0).Float(min, max, true), Index(1).Float(min, max, true)};
    }

private:
    std::string Child(const std::string& key) const { return m_Path.empty() ? key : m_Path + "." + key; }

    const std::string& m_File;
    const json& m_Value;
    std::string m_Path;
};

LevelTrack ReadTrack(const Reader& r) {
    r.ExpectObject({"object", "basePrice", "multiplier", "maxLevel"});
    LevelTrack t;
    t.ObjectName = r.Field("object").String(64);
    if (r.Has("basePrice")) t.BasePrice = r.Field("basePrice").Float(0.0, 1e9, true);
    if (r.Has("multiplier")) t.Multiplier = r.Field("multiplier").Float(1.0, 10.0);
    if (r.Has("maxLevel")) t.MaxLevel = r.Field("maxLevel").Int(-1, 1000);
    return t;
}

// Riders take the jeep's seats: only their kind and damage are theirs.
LevelUnit ReadUnit(const Reader& r, bool rider) {
    if (rider)
        r.ExpectObject({"kind", "damage"});
    else
        r.ExpectObject({"kind", "damage", "position", "rotation", "riders"});
    LevelUnit u;
    Reader kind = r.Field("kind");
    std::string name = kind.String(32);
    auto k = UnitKindFromString(name);
    if (!k)
        kind.Fail("unknown kind \"" + name + "\" (expected smallSoldier, bigSoldier, jeep, tank or gold)");
    if (rider && *k != UnitKind::SmallSoldier && *k != UnitKind::BigSoldier)
        kind.Fail("a jeep's rider must be a smallSoldier or a bigSoldier, not " + name);
    u.Kind = *k;
    if (r.Has("damage")) u.Damage = r.Field("damage").Int(0, 1000000);
    if (rider) return u;
    u.Position = r.Field("position").Vec3();
    if (r.Has("rotation")) u.Yaw = r.Field("rotation").Float(-3600.0, 3600.0);
    if (r.Has("riders")) {
        Reader riders = r.Field("riders");
        if (u.Kind != UnitKind::Jeep) riders.Fail("only a jeep carries riders");
        size_t n = riders.ArraySize(0, 3);  // a jeep has three seats
        for (size_t i = 0; i < n; ++i) u.Riders.push_back(ReadUnit(riders.Index(i), true));
    }
    return u;
}

LevelProp ReadProp(const Reader& r) {
    r.ExpectObject({"kind", "position", "rotation", "scale", "solid"});
    LevelProp p;
    Reader kind = r.Field("kind");
    p.Kind = kind.String(32);
    static const std::set<std::string> kinds = {"PropTree", "PropRock", "PropCrate", "PropBarrier"};
    if (!kinds.count(p.Kind))
        kind.Fail("unknown prop kind \"" + p.Kind +
                  "\" (expected PropTree, PropRock, PropCrate or PropBarrier)");
    p.Position = r.Field("position").Vec3();
    if (r.Has("rotation")) p.Yaw = r.Field("rotation").Float(-3600.0, 3600.0);
    if (r.Has("scale")) {
        Reader s = r.Field("scale");
        p.Scale = s.Vec3();
        for (int i = 0; i < 3; ++i)
            if (p.Scale[i] <= 0.f || p.Scale[i] > 100.f)
                s.Index(static_cast<size_t>(i))
                    .Fail("value " + Num(p.Scale[i]) + " is out of range above 0 .. 100");
    }
    if (r.Has("solid")) p.Solid = r.Field("solid").Bool();
    return p;
}

void CheckOnGround(const Reader& position, const sk::Vec3& p, const LevelGround& g, const char* what) {
    float hx = g.Size.x / 2.f, hz = g.Size.y / 2.f;
    if (std::abs(p.x - g.Center.x) > hx || std::abs(p.z - g.Center.z) > hz)
        position.Fail(std::string(what) + " at (" + Num(p.x) + ", " + Num(p.z) +
                      ") is outside the ground (x " + Num(g.Center.x - hx) + " .. " + Num(g.Center.x + hx) +
                      ", z " + Num(g.Center.z - hz) + " .. " + Num(g.Center.z + hz) + ")");
    if (p.y < g.Center.y - 0.01f || p.y > g.Center.y + 20.f)
        position.Index(1).Fail(std::string(what) + " height " + Num(p.y) + " is out of range " +
                               Num(g.Center.y) + " .. " + Num(g.Center.y + 20.f) +
                               " (the ground's top and 20 above it)");
}

LevelFile ReadLevel(const Reader& root) {
    root.ExpectObject(
        {"name", "sceneIndex", "bonus", "rewards", "tracks", "hole", "boss", "ground", "units", "props"});
    LevelFile level;
    level.Name = root.Field("name").String(100);
    level.SceneIndex = root.Field("sceneIndex").Int(0, 9999);
    if (root.Has("bonus")) level.IsBonusLevel = root.Field("bonus").Bool();

    if (root.Has("rewards")) {
        Reader r = root.Field("rewards");
        r.ExpectObject({"small", "big", "vehicle"});
        if (r.Has("small")) level.Rewards.Small = r.Field("small").Int(0, 1000000);
        if (r.Has("big")) level.Rewards.Big = r.Field("big").Int(0, 1000000);
        if (r.Has("vehicle")) level.Rewards.Vehicle = r.Field("vehicle").Int(0, 1000000);
    }

    Reader tracks = root.Field("tracks");
    tracks.ExpectObject({"time", "size", "speed"});
    level.TimeTrack = ReadTrack(tracks.Field("time"));
    level.SizeTrack = ReadTrack(tracks.Field("size"));
    level.SpeedTrack = ReadTrack(tracks.Field("speed"));
    // The object's name is part of the stored keys: two tracks on one name would share them.
    if (level.SizeTrack.ObjectName == level.TimeTrack.ObjectName)
        tracks.Field("size").Field("object").Fail("same object name as tracks.time.object");
    if (level.SpeedTrack.ObjectName == level.TimeTrack.ObjectName ||
        level.SpeedTrack.ObjectName == level.SizeTrack.ObjectName)
        tracks.Field("speed").Field("object").Fail("same object name as another track");

    if (root.Has("ground")) {
        Reader g = root.Field("ground");
        g.ExpectObject({"center", "size", "walls"});
        if (g.Has("center")) level.Ground.Center = g.Field("center").Vec3();
        if (g.Has("size")) level.Ground.Size = g.Field("size").Vec2(1.0, 1000.0);
        if (g.Has("walls")) level.Ground.Walls = g.Field("walls").Bool();
        // The hole always glides to the same spot for the fight; it must not hang off the field.
        const LevelGround& gr = level.Ground;
        if (std::abs(gr.Center.x) > gr.Size.x / 2.f || std::abs(kFightZ - gr.Center.z) > gr.Size.y / 2.f)
            g.Fail("the ground must include the hole's fight position (0, " + Num(kFightZ) + ")");
    }

    Reader hole = root.Field("hole");
    hole.ExpectObject({"position", "moveSpeed"});
    level.Hole.Position = hole.Field("position").Vec3();
    CheckOnGround(hole.Field("position"), level.Hole.Position, level.Ground, "the hole");
    if (hole.Has("moveSpeed")) level.Hole.MoveSpeed = hole.Field("moveSpeed").Float(0.0, 200.0, true);

    Reader boss = root.Field("boss");
    boss.ExpectObject({"position", "damageThreshold"});
    level.Boss.Position = boss.Field("position").Vec3();
    level.Boss.DamageThreshold = boss.Field("damageThreshold").Float(0.0, 1.0);

    Reader units = root.Field("units");
    size_t n = units.ArraySize(1, 10000);
    level.Units.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        Reader u = units.Index(i);
        level.Units.push_back(ReadUnit(u, false));
        const sk::Vec3& p = level.Units.back().Position;
        CheckOnGround(u.Field("position"), p, level.Ground, "the unit");
        float d = std::hypot(p.x - level.Hole.Position.x, p.z - level.Hole.Position.z);
        if (d < kHoleClearRadius)
            u.Field("position")
                .Fail("stands " + Num(d) + " from the hole's start; keep at least " + Num(kHoleClearRadius) +
                      " clear, or it falls in on the menu");
    }

    if (root.Has("props")) {
        Reader props = root.Field("props");
        size_t np = props.ArraySize(0, 2000);
        for (size_t i = 0; i < np; ++i) level.Props.push_back(ReadProp(props.Index(i)));
    }
    return level;
}

std::string ReadText(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        throw LevelFileError(path.string(), "", "is a directory, not a level file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw LevelFileError(path.string(), "", "cannot open the file (missing or unreadable)");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A field written twice in one object would silently lose its first value; the parser does not
// say so, so the keys are watched while parsing.
class DuplicateKeyWatch {
public:
    bool operator()(int /*depth*/, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
                m_Frames.push_back({false, 0, {}, {}});
                break;
            case json::parse_event_t::array_start:
                m_Frames.push_back({true, 0, {}, {}});
                break;
            case json::parse_event_t::key: {
                Frame& f = m_Frames.back();
                f.key = parsed.get<std::string>();
                if (!f.keys.insert(f.key).second && m_Duplicate.empty()) m_Duplicate = Path();
                break;
            }
            case json::parse_event_t::object_end:
            case json::parse_event_t::array_end:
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
    struct Frame {
        bool array;
        size_t index;
        std::string key;
        std::set<std::string> keys;
    };
    void Next() {
        if (!m_Frames.empty() && m_Frames.back().array) ++m_Frames.back().index;
    }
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

json ParseJson(const std::string& text, const std::string& sourceName) {
    try {
        DuplicateKeyWatch watch;
        json j = json::parse(text, std::ref(watch));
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
        auto pos = what.find("parse error");
        if (pos != std::string::npos) what = what.substr(pos);
        throw LevelFileError(sourceName, "line " + std::to_string(line) + ", column " + std::to_string(col),
                             "not valid JSON (" + what + ")");
    }
}

}  // namespace

LevelFileError::LevelFileError(std::string file, std::string field, std::string reason)
    : std::runtime_error(Message(file, field, reason)),
      m_File(std::move(file)),
      m_Field(std::move(field)),
      m_Reason(std::move(reason)) {}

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
    for (UnitKind k :
         {UnitKind::SmallSoldier, UnitKind::BigSoldier, UnitKind::Jeep, UnitKind::Tank, UnitKind::Gold})
        if (name == ToString(k)) return k;
    return std::nullopt;
}

LevelFile ParseLevelFile(const std::string& text, const std::string& sourceName) {
    json j = ParseJson(text, sourceName);
    return ReadLevel(Reader(sourceName, j, ""));
}

LevelFile LoadLevelFile(const std::filesystem::path& path) {
    LevelFile level = ParseLevelFile(ReadText(path), path.string());
    level.Path = path;
    return level;
}

std::vector<LevelFile> LoadLevelFiles(const std::filesystem::path& buildListPath) {
    std::string file = buildListPath.string();
    json j = ParseJson(ReadText(buildListPath), file);
    Reader root(file, j, "");
    root.ExpectObject({"levels"});
    Reader list = root.Field("levels");
    size_t n = list.ArraySize(1, 1000);
    std::vector<LevelFile> levels;
    std::set<std::string> stems;
    for (size_t i = 0; i < n; ++i) {
        Reader entry = list.Index(i);
        std::filesystem::path rel = entry.String(200);
        if (rel.is_absolute() || rel.extension() != ".json")
            entry.Fail("expected a .json file name relative to the list's folder");
        // Scenes are reloaded by name: two entries with one name would reload the wrong level.
        if (!stems.insert(rel.stem().string()).second)
            entry.Fail("\"" + rel.string() + "\" is listed twice (scene names must be unique)");
        levels.push_back(LoadLevelFile(buildListPath.parent_path() / rel));
    }
    return levels;
}

std::filesystem::path DefaultLevelsDir() {
#ifdef SK_CONTENT_DIR
    return std::filesystem::path(SK_CONTENT_DIR) / "levels";
#else
    return "content/levels";
#endif
}
