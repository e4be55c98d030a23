// Balance runs on small build lists: the campaigns' records, the figures per level and model, the
// single-level runs with one track, the band check and the report.
#include <gtest/gtest.h>

#include <map>

#include "tests/balance/BalanceFixture.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const json* Row(const json& data, const std::string& scene, const std::string& model) {
    for (const json& r : data["rows"])
        if (r["scene"] == scene && r["model"] == model) return &r;
    return nullptr;
}

// Two levels, two seeds, the player who never buys and the one who buys the cheapest: "easy" is
// won at once, "wall" is lost six times, where each campaign gives up.
TEST_F(BalanceRunTest, TwoLevelsTwoSeedsWithAForcedLoss) {
    fs::path levels = Levels({{"easy", EasyLevel()}, {"wall", WallLevel()}});
    // Bands the run meets, and one it misses.
    Write("targets.json", R"({"bands": [
        {"band": 1, "what": "met", "checks": [
            {"figure": "stallPosition", "models": ["none", "cheapest"], "max": 2},
            {"figure": "firstTryWinShare", "models": ["none"], "levels": {"positions": [1, 1]}, "min": 1}]},
        {"band": 2, "what": "missed", "checks": [
            {"figure": "triesMedian", "models": ["cheapest"], "max": 4}]}]})");
    AppRun r = Balance({"--levels-dir", levels.string(), "--balance-seeds", "2", "--balance-models",
                        "none,cheapest", "--balance-targets", (dir / "targets.json").string()});
    // 4 campaigns; 2 fight levels × (none, time, size).
    EXPECT_NE(r.err.find("10/10 runs"), std::string::npos) << "the progress bar: " << r.err;
    EXPECT_NE(r.err.find("bands: 6 of 7 checks in band:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("band 2 (missed): level 2 (wall), model cheapest: median tries = 6, band [-inf, 4]"),
              std::string::npos)
        << r.err;

    json data = Data();
    ASSERT_EQ(data["campaigns"].size(), 4u);
    for (const json& c : data["campaigns"]) {
        SCOPED_TRACE(c.dump());
        EXPECT_FALSE(c["finished"]);
        EXPECT_EQ(c["stopped"], "lost wall 6 times");
        const json& a = c["attempts"];
        // The easy level once, then exactly six tries at the wall.
        ASSERT_EQ(a.size(), 7u);
        EXPECT_EQ(a[0]["scene"], "easy");
        EXPECT_TRUE(a[0]["win"]);
        for (size_t i = 1; i < a.size(); ++i) {
            EXPECT_EQ(a[i]["scene"], "wall");
            EXPECT_FALSE(a[i]["win"]);
            EXPECT_EQ(a[i]["try"], static_cast<int>(i));
            // Each try is its own: its menu shows what the one before ended with, it has its own
            // start and its own end.
            EXPECT_FLOAT_EQ(a[i]["moneyMenu"].get<float>(), a[i - 1]["moneyEnd"].get<float>()) << "try " << i;
            ASSERT_TRUE(a[i]["playTime"].is_number());
            EXPECT_GT(a[i]["playTime"].get<double>(), a[i]["releaseToEnd"].get<double>());
            EXPECT_TRUE(a[i]["walkTime"].is_null()) << "a lost fight has no walk";
        }
        // The boss's walk is a part of the fight, which is a part of the level.
        ASSERT_TRUE(a[0]["walkTime"].is_number());
        EXPECT_GT(a[0]["walkTime"].get<double>(), 0.1);
        EXPECT_LT(a[0]["walkTime"].get<double>(), a[0]["releaseToEnd"].get<double>());
        EXPECT_LT(a[0]["releaseToEnd"].get<double>(), a[0]["playTime"].get<double>());
        if (c["model"] == "none") {
            // The menu's prices are the level's defaults, 100 each and ×1.12 a purchase: 274
            // buys two levels; 304 to 411 buy three.
            for (size_t i = 1; i < a.size(); ++i) {
                float money = a[i]["moneyMenu"];
                int expected = money < 300.f ? 2 : money < 412.f ? 3 : -1;
                ASSERT_NE(expected, -1) << money;
                EXPECT_EQ(a[i]["menuBuys"], expected) << money;
            }
        }
    }

    for (const char* model : {"none", "cheapest"}) {
        SCOPED_TRACE(model);
        const json* easy = Row(data, "easy", model);
        const json* wall = Row(data, "wall", model);
        ASSERT_TRUE(easy && wall);
        // Tries are counted per seed, then taken over the seeds.
        EXPECT_EQ((*easy)["tries"], 1.0);
        EXPECT_EQ((*easy)["triesMedian"], 1.0);
        EXPECT_EQ((*easy)["triesMax"], 1.0);
        EXPECT_EQ((*easy)["firstTryWinShare"], 1.0);
        EXPECT_EQ((*easy)["seedsReached"], 2);
        EXPECT_TRUE((*easy)["lossMenus"].empty());
        EXPECT_EQ((*wall)["triesMedian"], 6.0);
        EXPECT_EQ((*wall)["triesMax"], 6.0);
        EXPECT_TRUE((*wall)["tries"].is_null()) << "never won";
        EXPECT_EQ((*wall)["seedsReached"], 2);
        EXPECT_EQ((*wall)["seedsWon"], 0);
        EXPECT_EQ((*wall)["firstTryWinShare"], 0.0);
        EXPECT_EQ((*wall)["lossMenus"].size(), 10u) << "five menus after a loss in each seed";
        EXPECT_EQ((*wall)["attempts"], 12);
    }

    // The single-level runs: a level won without upgrades cannot be turned into a win.
    ASSERT_EQ(data["experiments"].size(), 12u);
    ASSERT_EQ(data["presets"].size(), 2u);
    std::map<std::string, json> presets;
    for (const json& p : data["presets"]) presets[p["scene"]] = p;
    EXPECT_EQ(presets["easy"]["seeds"], 2);
    EXPECT_EQ(presets["easy"]["noneWins"], 2);
    EXPECT_EQ(presets["easy"]["time"]["wins"], 2);
    EXPECT_EQ(presets["easy"]["time"]["turned"], 0);
    EXPECT_EQ(presets["easy"]["size"]["trackLevel"], 3);
    EXPECT_EQ(presets["wall"]["noneWins"], 0);

    ASSERT_EQ(data["bands"].size(), 7u);
    std::string html;
    {
        std::ifstream in(dir / "report" / "report.html");
        std::stringstream s;
        s << in.rdbuf();
        html = s.str();
    }
    EXPECT_NE(html.find("median tries = 6, band [-inf, 4]"), std::string::npos);
    EXPECT_EQ(html.find("src=\"http"), std::string::npos) << "nothing to fetch";
}

// Every model plays a one-level list with one seed and wins it.
TEST_F(BalanceRunTest, EveryModelPlays) {
    AppRun r = Balance({"--levels-dir", Levels({{"line", EasyLevel()}}).string(), "--balance-seeds", "1"});
    EXPECT_NE(r.err.find("9/9 runs"), std::string::npos) << "the progress bar: " << r.err;
    EXPECT_NE(r.err.find("no bands checked"), std::string::npos) << r.err;
    json data = Data();
    ASSERT_EQ(data["campaigns"].size(), 6u);
    for (const json& c : data["campaigns"]) EXPECT_TRUE(c["finished"]) << c.dump();
    std::vector<std::string> models;
    for (const json& row : data["rows"]) {
        SCOPED_TRACE(row.dump());
        models.push_back(row["model"]);
        EXPECT_EQ(row["seedsWon"], 1);
        double winRate = row["winRate"], tries = row["tries"];
        EXPECT_DOUBLE_EQ(winRate, 1.0 / tries) << "one win, after `tries` tries";
        EXPECT_FLOAT_EQ(row["threshold"].get<float>(), 0.3f);
        EXPECT_LE(row["share"]["min"].get<double>(), row["share"]["mean"].get<double>());
        EXPECT_LE(row["share"]["mean"].get<double>(), row["share"]["max"].get<double>());
        EXPECT_GE(row["share"]["max"].get<double>(), 0.3);
        EXPECT_EQ(row["total"], 9);
        double swallowed = row["swallowed"];
        EXPECT_GT(swallowed, 2.0);
        EXPECT_LE(swallowed, 9.0);
        // Small soldiers pay 10 each; nothing else pays during a try.
        if (tries == 1.0) {
            EXPECT_DOUBLE_EQ(row["moneyEarned"].get<double>(), 10.0 * swallowed);
        }
        if (row["model"] == "none") {
            EXPECT_EQ(row["moneySpent"], 0.0);
        }
    }
    EXPECT_EQ(models, (std::vector<std::string>{"none", "cheapest", "size", "sloppy", "strong", "casual"}));
}

TEST_F(BalanceRunTest, BrokenLevelsOrTargetsStopItBeforeAnyCampaign) {
    fs::path levels = Levels({{"line", EasyLevel()}});
    Write(
        "bad-targets.json",
        R"({"bands": [{"band": 1, "what": "x", "checks": [{"figure": "tries", "models": ["none"], "max": 1}]}]})");
    AppRun r = RunApp({"--headless", "--balance", (dir / "report").string(), "--levels-dir", levels.string(),
                       "--balance-targets", (dir / "bad-targets.json").string()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("bad-targets.json: bands[0].checks[0].figure: unknown figure \"tries\""),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir / "report" / "balance.json"));

    Write("levels/line.json", R"({"name": "line"})");
    r = RunApp({"--headless", "--balance", (dir / "report").string(), "--levels-dir", levels.string()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("line.json"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "report" / "balance.json"));
}

}  // namespace
