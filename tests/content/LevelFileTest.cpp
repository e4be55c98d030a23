#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>

#include "content/BuildList.h"
#include "content/LevelFile.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

json MinimalLevel() {
    return json::parse(R"({
      "name": "Test", "sceneIndex": 3,
      "tracks": {"time": {"object": "TimeUpgrade"}, "size": {"object": "SizeUpgrade"},
                 "speed": {"object": "SpeedUpgrade", "basePrice": 50, "multiplier": 1.5, "maxLevel": 9}},
      "hole": {"position": [0, 0, -15]},
      "boss": {"position": [0, 0, 12], "damageThreshold": 0.4},
      "units": [
        {"kind": "smallSoldier", "position": [1, 0, -10]},
        {"kind": "jeep", "position": [4, 0, -10], "rotation": 90, "damage": 7,
         "riders": [{"kind": "bigSoldier"}, {"kind": "smallSoldier", "damage": 2}]},
        {"kind": "gold", "position": [7, 0, -10]}
      ]
    })");
}

}  // namespace

// The shipped campaign's shape: sixty levels and more, a gold-only bonus level every fifth, the
// settings in chapters, distinct analytics names, and the first two fights the easiest of all.
TEST(LevelFileTest, ShippedLevelsLoad) {
    auto levels = LoadLevelFiles(DefaultLevelsDir() / "buildlist.json");
    ASSERT_GE(levels.size(), 60u);
    const LevelFile& first = levels[0];
    EXPECT_FALSE(first.IsBonusLevel);
    for (UnitKind k : {UnitKind::SmallSoldier, UnitKind::BigSoldier, UnitKind::Tank, UnitKind::Gold})
        EXPECT_TRUE(std::any_of(first.Units.begin(), first.Units.end(), [&](auto& u) { return u.Kind == k; }))
            << ToString(k);
    std::set<int> indices;
    std::set<LevelTheme> themes;
    LevelTheme lastTheme = LevelTheme::Grass;
    std::vector<float> fightThresholds;
    size_t showcase = 0;
    for (size_t i = 0; i < levels.size(); ++i) {
        const LevelFile& l = levels[i];
        SCOPED_TRACE(l.Path.string());
        EXPECT_EQ(l.Path.parent_path(), DefaultLevelsDir());
        EXPECT_TRUE(indices.insert(l.SceneIndex).second);
        EXPECT_EQ(l.IsBonusLevel, (i + 1) % 5 == 0);
        EXPECT_GE(static_cast<int>(l.Theme), static_cast<int>(lastTheme)) << "settings come in chapters";
        lastTheme = l.Theme;
        themes.insert(l.Theme);
        if (l.IsBonusLevel) {
            for (auto& u : l.Units) EXPECT_EQ(u.Kind, UnitKind::Gold);
            if (l.Units.size() >= 10000) ++showcase;
            continue;
        }
        EXPECT_GE(l.Units.size(), 20u);
        EXPECT_LE(l.Units.size(), 220u);
        fightThresholds.push_back(l.Boss.DamageThreshold);
    }
    EXPECT_EQ(themes.size(), 4u);
    EXPECT_EQ(showcase, 1u) << "one bonus level is the ten-thousand-pile showcase";
    ASSERT_GT(fightThresholds.size(), 2u);
    const float hardestStart = std::max(fightThresholds[0], fightThresholds[1]);
    for (size_t i = 2; i < fightThresholds.size(); ++i)
        EXPECT_LT(hardestStart, fightThresholds[i])
            << "fight level " << i + 1 << " is easier than the first two";
}

TEST(LevelFileTest, FieldsAndDefaults) {
    LevelFile l = ParseLevelFile(MinimalLevel().dump(), "t.json");
    EXPECT_EQ(l.Name, "Test");
    EXPECT_EQ(l.SceneIndex, 3);
    EXPECT_FALSE(l.IsBonusLevel);
    EXPECT_EQ(l.Rewards.Small, 10);
    EXPECT_EQ(l.Rewards.Big, 30);
    EXPECT_EQ(l.Rewards.Vehicle, 500);
    EXPECT_EQ(l.TimeTrack.ObjectName, "TimeUpgrade");
    EXPECT_FLOAT_EQ(l.TimeTrack.BasePrice, 100.f);
    EXPECT_FLOAT_EQ(l.TimeTrack.Multiplier, 1.12f);
    EXPECT_EQ(l.TimeTrack.MaxLevel, -1);
    EXPECT_FLOAT_EQ(l.SpeedTrack.BasePrice, 50.f);
    EXPECT_FLOAT_EQ(l.SpeedTrack.Multiplier, 1.5f);
    EXPECT_EQ(l.SpeedTrack.MaxLevel, 9);
    EXPECT_FLOAT_EQ(l.Hole.MoveSpeed, 20.f);
    EXPECT_FLOAT_EQ(l.Boss.DamageThreshold, 0.4f);
    ASSERT_EQ(l.Units.size(), 3u);
    EXPECT_FALSE(l.Units[0].Damage.has_value());
    EXPECT_EQ(l.Units[1].Kind, UnitKind::Jeep);
    EXPECT_EQ(l.Units[1].Damage, 7);
    EXPECT_FLOAT_EQ(l.Units[1].Yaw, 90.f);
    ASSERT_EQ(l.Units[1].Riders.size(), 2u);
    EXPECT_EQ(l.Units[1].Riders[0].Kind, UnitKind::BigSoldier);
    EXPECT_EQ(l.Units[1].Riders[1].Damage, 2);
    EXPECT_EQ(l.Units[2].Position, sk::Vec3(7, 0, -10));
    EXPECT_EQ(l.Theme, LevelTheme::Grass);
}

TEST(LevelFileTest, EveryThemeAndPropKindIsRead) {
    for (LevelTheme t : kLevelThemes) {
        json j = MinimalLevel();
        j["theme"] = ToString(t);
        j["props"] = json::array();
        float x = -18.f;
        for (const std::string& kind : PropKinds()) {
            j["props"].push_back({{"kind", kind}, {"position", {x, 0, 30}}, {"solid", kind == "PropIce"}});
            x += 4.f;
        }
        LevelFile l = ParseLevelFile(j.dump(), "themed.json");
        EXPECT_EQ(l.Theme, t);
        ASSERT_EQ(l.Props.size(), PropKinds().size());
        EXPECT_EQ(l.Props.back().Kind, "PropCampfire");
        EXPECT_EQ(LevelThemeFromString(ToString(t)), t);
    }
}

TEST(LevelFileTest, BrokenFilesNameFieldAndReason) {
    struct Case {
        std::function<void(json&)> spoil;
        std::string field;
        std::string reason;  // part of the message
    };
    const std::vector<Case> cases = {
        {[](json& j) { j["colour"] = "red"; }, "colour", "unknown field"},
        {[](json& j) { j["units"][2]["hp"] = 3; }, "units[2].hp", "unknown field"},
        {[](json& j) { j.erase("name"); }, "name", "missing required field"},
        {[](json& j) { j["boss"].erase("damageThreshold"); }, "boss.damageThreshold", "missing"},
        {[](json& j) { j["sceneIndex"] = "one"; }, "sceneIndex", "expected an integer, found a string"},
        {[](json& j) { j["sceneIndex"] = 1.5; }, "sceneIndex", "expected an integer, found a number"},
        {[](json& j) { j["sceneIndex"] = -1; }, "sceneIndex", "out of range"},
        {[](json& j) { j["bonus"] = 1; }, "bonus", "expected true or false"},
        {[](json& j) { j["units"][1]["kind"] = "tonk"; }, "units[1].kind", "unknown kind \"tonk\""},
        {[](json& j) {
             j["units"][0]["position"] = {1, 0};
         },
         "units[0].position", "expected [x, y, z]"},
        {[](json& j) { j["units"][0]["position"][2] = "far"; }, "units[0].position[2]", "expected a number"},
        {[](json& j) {
             j["units"][0]["position"] = {100, 0, -10};
         },
         "units[0].position", "outside the ground"},
        {[](json& j) { j["units"][0]["position"][1] = -3; }, "units[0].position[1]", "height"},
        {[](json& j) {
             j["units"][2]["position"] = {1, 0, -14};
         },
         "units[2].position", "from the hole's start"},
        {[](json& j) { j["units"][0]["damage"] = -4; }, "units[0].damage", "out of range"},
        {[](json& j) { j["units"][0]["riders"] = json::array(); }, "units[0].riders", "only a jeep"},
        {[](json& j) { j["units"][1]["riders"][0]["kind"] = "tank"; }, "units[1].riders[0].kind", "rider"},
        {[](json& j) {
             j["units"][1]["riders"][0]["position"] = {0, 0, 0};
         },
         "units[1].riders[0].position", "unknown field"},
        {[](json& j) {
             j["units"][1]["riders"] = {{{"kind", "smallSoldier"}},
                                        {{"kind", "smallSoldier"}},
                                        {{"kind", "smallSoldier"}},
                                        {{"kind", "bigSoldier"}}};
         },
         "units[1].riders", "expected 0 to 3 entries, found 4"},
        {[](json& j) { j["units"] = json::array(); }, "units", "expected 1 to"},
        {[](json& j) { j["units"] = json::object(); }, "units", "expected an array"},
        {[](json& j) { j["boss"]["damageThreshold"] = 1.5; }, "boss.damageThreshold", "out of range"},
        {[](json& j) { j["hole"]["moveSpeed"] = 0; }, "hole.moveSpeed", "out of range"},
        {[](json& j) {
             j["hole"]["position"] = {0, 0, 90};
         },
         "hole.position", "outside the ground"},
        {[](json& j) { j["tracks"]["size"]["object"] = "TimeUpgrade"; }, "tracks.size.object",
         "same object name"},
        {[](json& j) { j["tracks"]["time"]["object"] = ""; }, "tracks.time.object", "must not be empty"},
        {[](json& j) { j["tracks"]["time"]["multiplier"] = 0.5; }, "tracks.time.multiplier", "out of range"},
        {[](json& j) { j["tracks"]["time"]["basePrice"] = 0; }, "tracks.time.basePrice", "out of range"},
        {[](json& j) { j["tracks"].erase("speed"); }, "tracks.speed", "missing"},
        {[](json& j) {
             j["rewards"] = {{"small", 1.5}};
         },
         "rewards.small", "expected an integer"},
        {[](json& j) {
             j["ground"] = {{"size", {0, 10}}};
         },
         "ground.size[0]", "out of range"},
        {[](json& j) {
             j["props"] = {{{"kind", "PropCastle"}, {"position", {0, 0, 0}}}};
         },
         "props[0].kind",
         "unknown prop kind \"PropCastle\" (expected PropTree, PropRock, PropCrate, "
         "PropBarrier, PropCactus, PropIce, PropLamp or PropCampfire)"},
        {[](json& j) { j["theme"] = "jungle"; }, "theme",
         "unknown theme \"jungle\" (expected grass, desert, snow or night)"},
        {[](json& j) { j["theme"] = "Snow"; }, "theme", "unknown theme \"Snow\""},
        {[](json& j) { j["theme"] = 2; }, "theme", "expected a string, found an integer"},
        {[](json& j) { j["theme"] = ""; }, "theme", "must not be empty"},
        {[](json& j) {
             j["props"] = {{{"kind", "PropRock"}, {"position", {0, 0, 0}}, {"scale", {1, 0, 1}}}};
         },
         "props[0].scale[1]", "out of range"},
        {[](json& j) { j = json::array(); }, "", "expected an object"},
        // The boss walks straight down -z from where it stands, towards the hole's fight position.
        {[](json& j) {
             j["boss"]["position"] = {3, 0, 12};
         },
         "boss.position", "off the hole's line"},
        {[](json& j) {
             j["boss"]["position"] = {0, 4, 12};
         },
         "boss.position", "off the hole's line"},
        {[](json& j) {
             j["boss"]["position"] = {0, 0, -36};
         },
         "boss.position[2]", "behind the hole's fight position"},
        {[](json& j) {
             j["boss"]["position"] = {0, 0, -15};
         },
         "boss.position", "formation with every unit swallowed"},
        {[](json& j) { j["tracks"]["time"]["object"] = "StartButton"; }, "tracks.time.object",
         "every level builds"},
        {[](json& j) { j["tracks"]["speed"]["object"] = "Hole"; }, "tracks.speed.object",
         "every level builds"},
        {[](json& j) { j["tracks"]["size"]["object"] = "MoneyText"; }, "tracks.size.object",
         "every level builds"},
        {[](json& j) {
             j["units"][1]["position"] = {2, 0, -10};
         },
         "units[1].position", "overlaps units[0]"},
        {[](json& j) {
             j["props"] = {
                 {{"kind", "PropRock"}, {"position", {0, 0, 0}}, {"solid", true}, {"scale", {11, 1, 1}}}};
         },
         "props[0].scale[0]", "solid prop"},
        {[](json& j) {
             j["name"] = "";
             for (int i = 0; i < 101; ++i) j["name"] = j["name"].get<std::string>() + "\u00e9";
         },
         "name", "longer than 100 characters"},
    };
    for (const Case& c : cases) {
        json j = MinimalLevel();
        c.spoil(j);
        try {
            ParseLevelFile(j.dump(), "broken.json");
            ADD_FAILURE() << "accepted a file with a fault at " << c.field;
        } catch (const LevelFileError& e) {
            EXPECT_EQ(e.File(), "broken.json");
            EXPECT_EQ(e.Field(), c.field) << e.what();
            EXPECT_NE(e.Reason().find(c.reason), std::string::npos) << e.what();
            std::string expectedStart = "broken.json: " + (c.field.empty() ? "" : c.field + ": ");
            EXPECT_EQ(std::string(e.what()).rfind(expectedStart, 0), 0u) << e.what();
        }
    }
}

TEST(LevelFileTest, UnreadableAndMalformedFiles) {
    fs::path dir = fs::temp_directory_path() / ("sk-levels-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);

    try {
        LoadLevelFile(dir / "nope.json");
        ADD_FAILURE();
    } catch (const LevelFileError& e) {
        EXPECT_EQ(e.File(), (dir / "nope.json").string());
        EXPECT_NE(e.Reason().find("cannot open"), std::string::npos);
    }

    // Written twice: the first value would be lost without a word.
    for (auto [text, field] : std::vector<std::pair<std::string, std::string>>{
             {R"({"name": "a", "name": "b"})", "name"},
             {R"({"units": [{"kind": "gold"}, {"kind": "gold", "position": [0,0,0], "kind": "tank"}]})",
              "units[1].kind"},
             {R"({"hole": {"position": [0, 0, 0]}, "boss": {"damageThreshold": 1, "damageThreshold": 0}})",
              "boss.damageThreshold"}}) {
        try {
            ParseLevelFile(text, "dup.json");
            ADD_FAILURE() << text;
        } catch (const LevelFileError& e) {
            EXPECT_EQ(e.Field(), field) << e.what();
            EXPECT_NE(e.Reason().find("twice"), std::string::npos) << e.what();
        }
    }

    std::ofstream(dir / "syntax.json") << "{\n  \"name\": \"x\",\n  \"units\": [1, 2,]\n}\n";
    try {
        LoadLevelFile(dir / "syntax.json");
        ADD_FAILURE();
    } catch (const LevelFileError& e) {
        EXPECT_EQ(e.Field().rfind("line 3, column", 0), 0u) << e.what();
        EXPECT_NE(e.Reason().find("not valid JSON"), std::string::npos);
    }

    // A build list naming a missing level, and one naming a level twice.
    std::ofstream(dir / "good.json") << MinimalLevel().dump();
    std::ofstream(dir / "list1.json") << R"({"levels": ["good.json", "missing.json"]})";
    std::ofstream(dir / "list2.json") << R"({"levels": ["good.json", "good.json"]})";
    std::ofstream(dir / "list3.json") << R"({"levels": ["good.json"], "extra": 1})";
    struct ListCase {
        const char* list;
        std::string file, field, reason;
    };
    const std::vector<ListCase> lists = {
        {"list1.json", (dir / "list1.json").string(), "levels[1]", "names \"missing.json\", but"},
        {"list2.json", (dir / "list2.json").string(), "levels[1]", "listed twice"},
        {"list3.json", (dir / "list3.json").string(), "extra", "unknown field"},
    };
    for (auto& c : lists) {
        try {
            LoadLevelFiles(dir / c.list);
            ADD_FAILURE() << c.list;
        } catch (const LevelFileError& e) {
            EXPECT_EQ(e.File(), c.file) << e.what();
            EXPECT_EQ(e.Field(), c.field) << e.what();
            EXPECT_NE(e.Reason().find(c.reason), std::string::npos) << e.what();
        }
    }
    fs::remove_all(dir);
}

namespace {

// A file with a few solid crates in a row, far from everything else.
json WithSolidProps(json j, int n, float scale) {
    j["props"] = json::array();
    for (int i = 0; i < n; ++i)
        j["props"].push_back({{"kind", "PropCrate"},
                              {"position", {-19 + (i % 10) * 0.5, 0, 25 + (i / 10) * 0.5}},
                              {"solid", true},
                              {"scale", {scale, 1, 1}}});
    return j;
}

}  // namespace

// Each rule just inside and just outside its limit: a rule off by one step lets one side through.
TEST(LevelFileTest, RulesAtTheirLimits) {
    struct Case {
        std::string what;
        std::function<void(json&)> change;
        std::string refusedAt;  // empty: accepted
    };
    auto unitAt = [](float x, float y, float z) {
        return [=](json& j) { j["units"][0]["position"] = {x, y, z}; };
    };
    // The first unit moved, the jeep replaced by a second small soldier.
    auto twoSoldiers = [](sk::Vec3 a, sk::Vec3 b) {
        return [=](json& j) {
            j["units"][0]["position"] = {a.x, a.y, a.z};
            j["units"][1] = {{"kind", "smallSoldier"}, {"position", {b.x, b.y, b.z}}};
        };
    };
    // Eight more small soldiers make eleven units: 9 on foot, the jeep and the gold. The hole has
    // grown once (11 / 8) to scale 1.25, whose diagonal 1.25 sqrt(3) puts the first row at
    // z -30 + 2.1651 + 1; four columns (half width 2.25) hold two full rows and one soldier alone
    // at the left end of a third, 2 x 2.3 further and bent by 0.25 (0.6 x 2.25)^2 = 0.4556. The
    // vehicles' row stands 7.5 beyond him: the army reaches z -14.2793. The boss goes `gap`
    // beyond that.
    auto bossBeyondArmy = [](float gap) {
        return [=](json& j) {
            for (int i = 0; i < 8; ++i)
                j["units"].push_back({{"kind", "smallSoldier"}, {"position", {-10 + i, 0, 0}}});
            const float farZ = -30.f + 1.25f * std::sqrt(3.f) + 1.f + 4.6f + 0.455625f + 7.5f;
            j["boss"]["position"] = {0, 0, farZ + gap};
        };
    };
    const std::vector<Case> cases = {
        // The hole starts at (0, 0, -15); nothing within 3 of it.
        {"a unit 2.5 from the hole's start", unitAt(0, 0, -12.5f), "units[0].position"},
        {"a unit 3 from the hole's start", unitAt(0, 0, -12), ""},
        // Units stand on the ground or up to 20 above it.
        {"a unit 50 above the ground", unitAt(1, 50, -10), "units[0].position[1]"},
        {"a unit 20 above the ground", unitAt(1, 20, -10), ""},
        {"a unit 20.5 above the ground", unitAt(1, 20.5f, -10), "units[0].position[1]"},
        {"a unit on the ground's edge", unitAt(20, 0, -10), ""},
        {"a unit just off the ground's edge", unitAt(20.1f, 0, -10), "units[0].position"},
        // Footprints: a small soldier takes 0.3 on each side.
        {"two small soldiers 0.6 apart",
         [](json& j) {
             j["units"][1] = {{"kind", "smallSoldier"}, {"position", {1.6, 0, -10}}};
         },
         ""},
        {"two small soldiers 0.55 apart",
         [](json& j) {
             j["units"][1] = {{"kind", "smallSoldier"}, {"position", {1.55, 0, -10}}};
         },
         "units[1].position"},
        // The overlap search keeps units in cells 3.6 wide: x = 3.6 and z = -7.2 are cell edges.
        {"small soldiers 0.2 apart across a cell's edge in x, the later one above it",
         twoSoldiers({3.5f, 0, -10}, {3.7f, 0, -10}), "units[1].position"},
        {"small soldiers 0.2 apart across a cell's edge in x, the later one below it",
         twoSoldiers({3.7f, 0, -10}, {3.5f, 0, -10}), "units[1].position"},
        {"small soldiers 0.2 apart across a cell's edge in z, the later one above it",
         twoSoldiers({1, 0, -7.3f}, {1, 0, -7.1f}), "units[1].position"},
        {"small soldiers 0.2 apart across a cell's edge in z, the later one below it",
         twoSoldiers({1, 0, -7.1f}, {1, 0, -7.3f}), "units[1].position"},
        // The boss: on the line x = 0 within 0.5, and 6 clear of the army.
        {"the boss 0.5 off the line", [](json& j) { j["boss"]["position"][0] = 0.5; }, ""},
        {"the boss 0.6 off the line", [](json& j) { j["boss"]["position"][0] = 0.6; }, "boss.position"},
        {"the boss 6.05 beyond the army", bossBeyondArmy(6.05f), ""},
        {"the boss 5.95 beyond the army", bossBeyondArmy(5.95f), "boss.position"},
        // Solid props: 100 of them, each up to scale 10.
        {"100 solid props of scale 10", [](json& j) { j = WithSolidProps(j, 100, 10); }, ""},
        {"101 solid props", [](json& j) { j = WithSolidProps(j, 101, 1); }, "props[100].solid"},
        // The first unit, a small soldier (0.3), stands at (1, 0, -10); a solid crate of scale 2 is 3
        // wide, so its centre must stay 1.8 away along x.
        {"a soldier touching a solid crate",
         [](json& j) {
             j["props"] = {{{"kind", "PropCrate"},
                            {"position", {2.75, 0, -10}},
                            {"solid", true},
                            {"scale", {2, 1, 2}}}};
         },
         "units[0].position"},
        {"a soldier beside a solid crate",
         [](json& j) {
             j["props"] = {{{"kind", "PropCrate"},
                            {"position", {-0.85, 0, -10}},
                            {"solid", true},
                            {"scale", {2, 1, 2}}}};
         },
         ""},
        {"a soldier by the corner of a turned solid crate",
         [](json& j) {
             // The crate 1.9 away would leave 0.4 clear; turned by 45 degrees its corner reaches 2.12
             // from its centre, past the soldier's.
             j["props"] = {{{"kind", "PropCrate"},
                            {"position", {-0.9, 0, -10}},
                            {"solid", true},
                            {"scale", {2, 1, 2}},
                            {"rotation", 45}}};
         },
         "units[0].position"},
        {"a prop of scale 100 that is not solid",
         [](json& j) {
             j["props"] = {{{"kind", "PropTree"}, {"position", {0, 0, 30}}, {"scale", {100, 100, 100}}}};
         },
         ""},
        // Names count characters: "é" is two bytes.
        {"a name of 100 characters, 200 bytes",
         [](json& j) {
             std::string name;
             for (int i = 0; i < 100; ++i) name += "\u00e9";
             j["name"] = name;
         },
         ""},
    };
    for (const Case& c : cases) {
        json j = MinimalLevel();
        c.change(j);
        LevelCheck check = CheckLevelText(j.dump(), "limits.json");
        if (c.refusedAt.empty()) {
            EXPECT_TRUE(check.Valid())
                << c.what << ": " << (check.Errors.empty() ? "" : check.Errors[0].what());
        } else {
            ASSERT_FALSE(check.Errors.empty()) << c.what << " was accepted";
            EXPECT_EQ(check.Errors[0].Field(), c.refusedAt) << c.what << ": " << check.Errors[0].what();
        }
    }
}

TEST(LevelFileTest, CheckerReportsEveryErrorOfAFile) {
    json j = MinimalLevel();
    j["colour"] = "red";
    j["tracks"]["size"]["object"] = "Hole";
    j["boss"]["position"] = {3, 0, 12};
    j["units"][0]["kind"] = "tonk";
    j["units"][2]["position"] = {4.5, 0, -10};  // on the jeep
    j["props"] = {{{"kind", "PropCastle"}, {"position", {0, 0, 0}}, {"scale", {0, 1, 1}}}};
    LevelCheck check = CheckLevelText(j.dump(), "many.json");
    std::vector<std::string> fields;
    for (const LevelFileError& e : check.Errors) {
        EXPECT_EQ(e.File(), "many.json");
        fields.push_back(e.Field());
    }
    const std::vector<std::string> expected = {"colour",           "tracks.size.object", "boss.position",
                                               "units[0].kind",    "units[2].position",  "props[0].kind",
                                               "props[0].scale[0]"};
    EXPECT_EQ(fields, expected);
    // What could be read is there for the facts: the jeep and the gold.
    ASSERT_TRUE(check.Level.has_value());
    EXPECT_EQ(check.Level->Units.size(), 2u);
    EXPECT_FALSE(check.Valid());
    // The loader stops at the first of them.
    try {
        ParseLevelFile(j.dump(), "many.json");
        ADD_FAILURE();
    } catch (const LevelFileError& e) {
        EXPECT_EQ(e.Field(), "colour");
    }
}

TEST(LevelFileTest, FactsOfALevel) {
    LevelFile l = ParseLevelFile(MinimalLevel().dump(), "t.json");
    LevelFacts f = ComputeFacts(l);
    EXPECT_EQ(f.Units, 3);
    EXPECT_EQ(f.UnitsByKind[static_cast<int>(UnitKind::Jeep)], 1);
    // The soldier 1, the jeep 7 with its riders 3 (the kind's) and 2, the gold 0.
    EXPECT_EQ(f.TotalDamage, 1 + 7 + 3 + 2);
    EXPECT_EQ(f.Money, 10 + 500 + 10);
    // One soldier and two others, hole of scale 1 at z -30 (four columns, half width 2.25): the
    // soldier alone in a partial row at the left end, bent by 0.25 (0.6 x)^2, the vehicle row 7.5
    // beyond it.
    const float bend = 0.25f * (0.6f * 2.25f) * (0.6f * 2.25f);
    EXPECT_NEAR(f.FormationDepth, std::sqrt(3.f) + 1.f + bend + 7.5f, 1e-4f);
    EXPECT_NEAR(f.BossDistance, 12.f - (-30.f + f.FormationDepth), 1e-4f);
}

// The full army of larger levels, worked out by hand from the formation's rules: the hole has
// grown by 0.25 for every 8 units swallowed; its scale's diagonal L = scale sqrt(3) puts the first
// row at L + 1 beyond the fight position; four columns (the hole's half diagonal is under 1.5) at
// x -2.25, -0.75, 0.75, 2.25, rows 2.3 apart, each slot bent back by 0.15 (0.6 x)^2 in a full row
// and 0.25 (0.6 x)^2 in the last, partial one; one row of vehicles 7.5 beyond the last soldier's
// slot (there is such a row even when there are no vehicles). Money: 10 a small soldier or gold
// pile, 30 a big soldier, 500 a vehicle.
TEST(LevelFileTest, FactsOfLargerArmies) {
    struct Case {
        const char* what;
        int small, big, gold;
        long long money, damage;
        float depth;
    };
    const float root3 = std::sqrt(3.f);
    const Case cases[] = {
        // 7 units: no growth. One full row, three in the second; the last slot (x 0.75) bends by
        // 0.25 (0.45)^2.
        {"seven small soldiers", 7, 0, 0, 70, 7, root3 + 1.f + 2.3f + 0.050625f + 7.5f},
        // 9 units: grown once, scale 1.25. Two full rows, the ninth alone at x -2.25 in a third.
        {"eight small soldiers and a big one", 8, 1, 0, 8 * 10 + 30, 8 + 3,
         1.25f * root3 + 1.f + 4.6f + 0.455625f + 7.5f},
        // 16 units: grown twice, scale 1.5. Three full rows, the last slot at x 2.25 bent by
        // 0.15 (1.35)^2; four gold piles make one row of others.
        {"twelve small soldiers and four gold piles", 12, 0, 4, 160, 12,
         1.5f * root3 + 1.f + 4.6f + 0.273375f + 7.5f},
    };
    for (const Case& c : cases) {
        LevelFile level;
        level.Boss.Position = {0.f, 0.f, 20.f};
        auto add = [&](UnitKind kind, int count) {
            for (int i = 0; i < count; ++i) {
                LevelUnit u;
                u.Kind = kind;
                level.Units.push_back(u);
            }
        };
        add(UnitKind::SmallSoldier, c.small);
        add(UnitKind::BigSoldier, c.big);
        add(UnitKind::Gold, c.gold);
        const LevelFacts f = ComputeFacts(level);
        EXPECT_EQ(f.Units, c.small + c.big + c.gold) << c.what;
        EXPECT_EQ(f.UnitsByKind[static_cast<int>(UnitKind::BigSoldier)], c.big) << c.what;
        EXPECT_EQ(f.Money, c.money) << c.what;
        EXPECT_EQ(f.TotalDamage, c.damage) << c.what;
        EXPECT_NEAR(f.FormationDepth, c.depth, 1e-4f) << c.what;
        EXPECT_NEAR(f.BossDistance, 20.f - (-30.f + c.depth), 1e-4f) << c.what;
    }
}

TEST(LevelFileTest, JsonLibraryErrorsAreTheFilesMessage) {
    fs::path dir = fs::temp_directory_path() / ("sk-json-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const std::string text : {"1e999", "-1e400", R"({"name": "x", "sceneIndex": 1e999})"}) {
        try {
            ParseLevelFile(text, "big.json");
            ADD_FAILURE() << text;
        } catch (const LevelFileError& e) {
            EXPECT_EQ(e.File(), "big.json");
            EXPECT_NE(e.Reason().find("number overflow"), std::string::npos) << e.what();
        }
    }
    std::ofstream(dir / "buildlist.json") << R"({"levels": [1e999]})";
    try {
        LoadLevelFiles(dir / "buildlist.json");
        ADD_FAILURE();
    } catch (const LevelFileError& e) {
        EXPECT_EQ(e.File(), (dir / "buildlist.json").string());
        EXPECT_NE(e.Reason().find("number overflow"), std::string::npos) << e.what();
    }
    fs::remove_all(dir);
}

TEST(LevelFileTest, OnlyRegularFilesOfASaneSize) {
    fs::path dir = fs::temp_directory_path() / ("sk-special-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
    {
        std::ofstream big(dir / "big.json");
        big << "{\"name\": \"";
        big << std::string(5u << 20, 'x') << "\"}";
    }
    const std::vector<std::pair<fs::path, std::string>> cases = {
        {"/dev/zero", "not a regular file"},
        {dir / "pipe.json", "not a regular file"},
        {dir, "a folder"},
        {dir / "big.json", "larger than 4 MB"},
    };
    for (auto& [path, reason] : cases) {
        try {
            LoadLevelFile(path);
            ADD_FAILURE() << path;
        } catch (const LevelFileError& e) {
            EXPECT_EQ(e.File(), path.string());
            EXPECT_NE(e.Reason().find(reason), std::string::npos) << e.what();
        }
    }
    fs::remove_all(dir);
}
// Stress levels for benchmarks hold up to 10,000 units; one more is refused, naming the field.
// (So many units cannot also keep the boss clear of their formation, which is refused on its
// own; the count is what this checks.)
TEST(LevelFileTest, UnitCapIsTenThousand) {
    for (int count : {10000, 10001}) {
        json level = MinimalLevel();
        level["ground"] = {{"size", {400, 400}}};
        level["hole"]["position"] = {0, 0, -190};
        json units = json::array();
        for (int i = 0; i < count; ++i)
            units.push_back({{"kind", "smallSoldier"},
                             {"position", {-190 + (i % 100) * 3.8, 0, -150 + (i / 100) * 3.4}}});
        level["units"] = units;
        LevelCheck check = CheckLevelText(level.dump(), "big.json");
        bool countRefused = false;
        for (const LevelFileError& e : check.Errors) countRefused = countRefused || e.Field() == "units";
        EXPECT_EQ(countRefused, count > 10000) << count << " units";
    }
}
