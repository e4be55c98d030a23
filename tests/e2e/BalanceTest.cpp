// The balance report on a one-level build list and one seed: every player model's campaign, the
// per-level figures in balance.json and the report page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/e2e/AppRun.h"
#include "tests/e2e/E2eFixture.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Lays out a level small enough to work out by hand: nine small soldiers, seven in a line at x = 0
// from z = -6 to 0 and two at x = 6, with a threshold of 0.3.
class BalanceTest : public E2eTest {
protected:
    fs::path LevelsDir() {
        json units = json::array();
        for (int i = 0; i < 7; ++i)
            units.push_back({{"kind", "smallSoldier"}, {"position", {0, 0, -6 + i}}, {"rotation", 180}});
        for (int i = 0; i < 2; ++i)
            units.push_back({{"kind", "smallSoldier"}, {"position", {6, 0, -8 + i}}, {"rotation", 180}});
        fs::create_directories(dir / "levels");
        Write("levels/line.json", LineLevelJson(units, 0.3f).dump());
        Write("levels/buildlist.json", R"({"levels": ["line.json"]})");
        return dir / "levels";
    }
};

// A file that cannot be opened gives an empty string, which json::parse then refuses with an
// exception.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST_F(BalanceTest, OneLevelOneSeedGivesEveryModelsFigures) {
    fs::path out = dir / "report";
    AppRun r = RunApp({"--headless", "--balance", out.string(), "--levels-dir", LevelsDir().string(),
                       "--balance-seeds", "1"});
    // Without matplotlib the report is written without its plots, and the run says so.
    const bool plotted = r.exitCode == 0;
    if (!plotted) {
        // An exit code of 1 is accepted only if the error output names matplotlib; any other
        // failure ends the test here.
        ASSERT_EQ(r.exitCode, 1) << r.err;
        ASSERT_NE(r.err.find("matplotlib"), std::string::npos) << r.err;
    }
    EXPECT_NE(r.err.find("6/6 campaigns"), std::string::npos) << "the progress bar: " << r.err;

    json data = json::parse(Slurp(out / "balance.json"));
    // Six player models times one level and one seed: six campaigns and also six rows.
    ASSERT_EQ(data["campaigns"].size(), 6u);
    for (const json& c : data["campaigns"]) {
        EXPECT_TRUE(c["finished"]) << c.dump();
        EXPECT_EQ(c["seed"], 1);
    }
    ASSERT_EQ(data["rows"].size(), 6u);
    std::vector<std::string> models;
    for (const json& row : data["rows"]) {
        SCOPED_TRACE(row.dump());
        models.push_back(row["model"]);
        EXPECT_EQ(row["level"], 0);
        EXPECT_EQ(row["scene"], "line");
        EXPECT_EQ(row["seedsReached"], 1);
        EXPECT_EQ(row["seedsWon"], 1);
        double winRate = row["winRate"], tries = row["tries"];
        // One seed has one win, so a model that needed 3 tries shows a rate of 1/3.
        EXPECT_DOUBLE_EQ(winRate, 1.0 / tries) << "one win, after `tries` tries";
        EXPECT_FLOAT_EQ(row["threshold"].get<float>(), 0.3f);
        EXPECT_LE(row["share"]["min"].get<double>(), row["share"]["mean"].get<double>());
        EXPECT_LE(row["share"]["mean"].get<double>(), row["share"]["max"].get<double>());
        // The winning try reached the threshold, so the best share cannot be below it.
        EXPECT_GE(row["share"]["max"].get<double>(), 0.3);
        EXPECT_EQ(row["total"], 9);
        double swallowed = row["swallowed"];
        // 0.3 of nine soldiers is 2.7, so a win takes more than two of them.
        EXPECT_GT(swallowed, 2.0);
        EXPECT_LE(swallowed, 9.0);
        // Small soldiers pay 10 each; nothing else pays during a try.
        if (tries == 1.0) {
            // Five soldiers swallowed would give 50. Held to models that won at once, where the
            // row describes a single try.
            EXPECT_DOUBLE_EQ(row["moneyEarned"].get<double>(), 10.0 * swallowed);
        }
        EXPECT_GE(row["moneySpent"].get<double>(), 0.0);
        if (row["model"] == "none") {
            EXPECT_EQ(row["moneySpent"], 0.0);
        }
        ASSERT_FALSE(row["walkTime"].is_null());
        EXPECT_GT(row["walkTime"].get<double>(), 0.1);
    }
    // The order counts as well: rows come in the order of the models.
    EXPECT_EQ(models, (std::vector<std::string>{"none", "cheapest", "size", "sloppy", "strong", "casual"}));

    std::string html = Slurp(out / "report.html");
    EXPECT_NE(html.find("<table>"), std::string::npos);
    EXPECT_NE(html.find("sloppy"), std::string::npos);
    EXPECT_EQ(html.find("src=\"http"), std::string::npos) << "nothing to fetch";
    if (plotted)
        EXPECT_NE(html.find("data:image/png;base64,"), std::string::npos);
    else
        EXPECT_NE(html.find("Plots left out"), std::string::npos);
}

TEST_F(BalanceTest, BrokenLevelsStopItBeforeAnyCampaign) {
    fs::path levels = LevelsDir();
    // Written over the good file that LevelsDir has just made, so the call above must come first.
    Write("levels/line.json", R"({"name": "line"})");
    AppRun r =
        RunApp({"--headless", "--balance", (dir / "report").string(), "--levels-dir", levels.string()});
    // 2 stands for levels that were refused, apart from the 1 of a report without plots.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("line.json"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "report" / "balance.json"));
}
