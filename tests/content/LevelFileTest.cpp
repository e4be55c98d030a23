#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>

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
        {"kind": "jeep", "position": [2, 0, -10], "rotation": 90, "damage": 7,
         "riders": [{"kind": "bigSoldier"}, {"kind": "smallSoldier", "damage": 2}]},
        {"kind": "gold", "position": [3, 0, -10]}
      ]
    })");
}

}  // namespace

TEST(LevelFileTest, ShippedLevelsLoad) {
    auto levels = LoadLevelFiles(DefaultLevelsDir() / "buildlist.json");
    ASSERT_GE(levels.size(), 2u);
    const LevelFile& first = levels[0];
    EXPECT_FALSE(first.IsBonusLevel);
    EXPECT_GE(first.Units.size(), 60u);
    for (UnitKind k :
         {UnitKind::SmallSoldier, UnitKind::BigSoldier, UnitKind::Jeep, UnitKind::Tank, UnitKind::Gold})
        EXPECT_TRUE(std::any_of(first.Units.begin(), first.Units.end(), [&](auto& u) { return u.Kind == k; }))
            << ToString(k);
    bool anyBonus = false;
    for (auto& l : levels) {
        anyBonus = anyBonus || l.IsBonusLevel;
        EXPECT_EQ(l.Path.parent_path(), DefaultLevelsDir());
    }
    EXPECT_TRUE(anyBonus);
    EXPECT_TRUE(levels[1].IsBonusLevel);
    for (auto& u : levels[1].Units) EXPECT_EQ(u.Kind, UnitKind::Gold);
    // The fights get harder along the list; analytics names stay distinct.
    float threshold = 0.f;
    std::set<int> indices;
    for (auto& l : levels) {
        EXPECT_TRUE(indices.insert(l.SceneIndex).second) << l.Path;
        EXPECT_GE(l.Units.size(), 30u) << l.Path;
        EXPECT_LE(l.Units.size(), 220u) << l.Path;
        if (l.IsBonusLevel) continue;
        EXPECT_GE(l.Boss.DamageThreshold, threshold) << l.Path;
        threshold = l.Boss.DamageThreshold;
    }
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
    EXPECT_EQ(l.Units[2].Position, sk::Vec3(3, 0, -10));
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
         "props[0].kind", "unknown prop kind"},
        {[](json& j) {
             j["props"] = {{{"kind", "PropRock"}, {"position", {0, 0, 0}}, {"scale", {1, 0, 1}}}};
         },
         "props[0].scale[1]", "out of range"},
        {[](json& j) { j = json::array(); }, "", "expected an object"},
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
        {"list1.json", (dir / "missing.json").string(), "", "cannot open"},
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

// Stress levels for benchmarks hold up to 10,000 units; one more is refused, naming the field.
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
        if (count == 10000) {
            EXPECT_EQ(ParseLevelFile(level.dump(), "big.json").Units.size(), 10000u);
        } else {
            try {
                ParseLevelFile(level.dump(), "big.json");
                ADD_FAILURE() << "10,001 units accepted";
            } catch (const LevelFileError& e) {
                EXPECT_EQ(e.Field(), "units") << e.what();
            }
        }
    }
}
