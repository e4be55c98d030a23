// The band check on hand-made records: each kind of figure against a band it meets and one it
// misses, with the message that names the level, the model and the figure; and targets files
// whose mistakes are named with their field.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/BalanceBands.h"
#include "app/BalanceTable.h"

using nlohmann::json;
using namespace app;

namespace {

// One hand-made attempt. What a try pays is the end money less the start money: b2 goes from 500
// to 700 and so pays 200. `menu` is the money shown before the start and `buys` the upgrade levels
// it would pay for, which the loss figures read.
BalanceAttempt Try(int level, const std::string& scene, int n, bool win, float menu, int buys, float start,
                   float end, double play, bool bonus = false) {
    BalanceAttempt a;
    a.Level = level;
    a.Scene = scene;
    a.Bonus = bonus;
    a.Try = n;
    a.Win = win;
    a.MoneyMenu = menu;
    a.MenuBuys = buys;
    a.MoneyStart = start;
    a.MoneyEnd = end;
    a.PlayTime = play;
    // Bonus levels are left without a release time. For a fight it is half the play time, so
    // cheapest's 40 seconds on f3 give the 20 that the releaseToEnd case expects.
    if (!bonus) a.ReleaseToEnd = play / 2.0;
    return a;
}

// Three levels: "f1" (fight), "b2" (bonus), "f3" (fight). `none` wins f1 at once in seed 1 and on
// its second try in seed 2, wins b2, then loses f3 six times; `cheapest` wins all three at once.
json Data() {
    std::vector<BalanceCampaign> cs;
    // The seeds differ only in f1 for `none`: seed 2 loses a try first. That makes its first-try
    // win share 1 of 2 = 0.5 and its median tries 1.5.
    for (uint64_t seed : {1, 2}) {
        BalanceCampaign c{"none", seed, {}, false, "lost f3 6 times"};
        if (seed == 2) c.Attempts.push_back(Try(0, "f1", 1, false, 0, 0, 0, 100, 30));
        // In seed 2 this is the second try, and the 100 on its menu is what the lost try before it
        // ended with.
        c.Attempts.push_back(Try(0, "f1", seed == 2 ? 2 : 1, true, seed == 2 ? 100 : 0, 1, 100, 500, 30));
        c.Attempts.push_back(Try(1, "b2", 1, true, 500, 4, 500, 700, 10, true));
        // All six tries are the same, so whichever of them a figure looks at, the money is 700 and
        // buys 7 levels. This campaign never gets past f3, hence the `false` for finished above.
        for (int n = 1; n <= 6; ++n) c.Attempts.push_back(Try(2, "f3", n, false, 700, 7, 700, 800, 20));
        cs.push_back(c);
        BalanceCampaign d{"cheapest", seed, {}, true, ""};
        d.Attempts.push_back(Try(0, "f1", 1, true, 0, 0, 0, 400, 30));
        d.Attempts.push_back(Try(1, "b2", 1, true, 400, 3, 400, 600, 10, true));
        d.Attempts.push_back(Try(2, "f3", 1, true, 600, 5, 600, 800, 40));
        cs.push_back(d);
    }
    std::vector<BalanceExperiment> runs;
    // Runs of f3 with one track raised at a time: "time" wins in both seeds, "size" in seed 1 only
    // and "none" in neither. The shares of seeds turned are thus 1 for time and 0.5 for size.
    for (uint64_t seed : {1, 2})
        for (const char* track : {"none", "time", "size"}) {
            BalanceExperiment e;
            e.Level = 2;
            e.Scene = "f3";
            e.Track = track;
            // The run with no track raised is the bare one that the others are compared with, so
            // its level is 0.
            e.TrackLevel = std::string(track) == "none" ? 0 : 3;
            e.Seed = seed;
            e.Win = std::string(track) == "time" || (std::string(track) == "size" && seed == 1);
            runs.push_back(e);
        }
    json data;
    data["models"] = json::array({{{"name", "none"}}, {{"name", "cheapest"}}});
    // Three ways to count a level: index from 0, position from 1, and fight, which passes over
    // bonus levels. f3 is index 2, position 3 and fight 2, so the check with "fight": [2, 2] picks
    // f3 alone.
    data["levels"] =
        json::array({{{"index", 0}, {"position", 1}, {"scene", "f1"}, {"bonus", false}, {"fight", 1}},
                     {{"index", 1}, {"position", 2}, {"scene", "b2"}, {"bonus", true}, {"fight", nullptr}},
                     {{"index", 2}, {"position", 3}, {"scene", "f3"}, {"bonus", false}, {"fight", 2}}});
    data["maxTries"] = kBalanceMaxTries;
    data["experimentTrackLevel"] = 3;
    // Rows and presets come from the program's own table functions, so a change in how they sum up
    // the attempts shows in the messages below too.
    data["rows"] = BalanceTable(cs);
    data["presets"] = PresetTable(runs);
    json campaigns = json::array();
    for (const BalanceCampaign& c : cs) campaigns.push_back(ToJson(c));
    data["campaigns"] = campaigns;
    return data;
}

struct BandCase {
    const char* check;  // one check of a band
    // Together with the messages this accounts for every figure the check gives: 2 in band and 2
    // messages mean 4 figures.
    int inBand;
    std::vector<std::string> out;  // the messages of the checks out of band
};

// The whole text of each message is compared, so a change of wording or of number format in the
// band check has to be made here as well.
TEST(BalanceBandsTest, EachFigureAgainstItsBand) {
    // In the first case two models on two fights give four figures: cheapest has 1 on both, none
    // 0.5 on f1 and 0 on f3; the bonus level gives none. The mean of 3.75 tries is that of the
    // medians 1.5 (f1) and 6 (f3). A band made with "above" leaves its bound out, hence the "(" in
    // "(1, inf]". The median play time of 30 is the middle of 30, 10 and 40 seconds.
    const BandCase cases[] = {
        {R"({"figure": "firstTryWinShare", "models": ["none", "cheapest"], "min": 1})",
         2,
         {"level 1 (f1), model none: first-try win share = 0.5, band [1, inf]",
          "level 3 (f3), model none: first-try win share = 0, band [1, inf]"}},
        {R"({"figure": "firstTryWinShare", "models": ["none"], "levels": {"fight": [2, 2]}, "max": 0})",
         1,
         {}},
        {R"({"figure": "triesMedian", "models": ["none"], "max": 4})",
         1,
         {"level 3 (f3), model none: median tries = 6, band [-inf, 4]"}},
        // Seed 2's retry of f1 shows 100 (1 level); f3's five retries in each seed show 700 (7).
        {R"({"figure": "lossBuys", "models": ["none"], "min": 1, "max": 6})",
         1,
         {"level 3 (f3), model none: upgrade levels the money after a loss buys = 7, band [1, 6]"}},
        {R"({"figure": "lossBuys", "models": ["none"], "min": 2})",
         1,
         {"level 1 (f1), model none: upgrade levels the money after a loss buys = 1, band [2, inf]"}},
        {R"({"figure": "lossBuysMedian", "models": ["none"], "max": 4})",
         1,
         {"level 3 (f3), model none: median upgrade levels the money after a loss buys = 7, band [-inf, 4]"}},
        {R"({"figure": "releaseToEnd", "models": ["cheapest"], "max": 15})",
         1,
         {"level 3 (f3), model cheapest: median seconds from the release to the end screen = 20, band [-inf, "
          "15]"}},
        // b2 pays 200; the fight levels of its block pay 400 and 200 on a win: median 300.
        {R"({"figure": "bonusPayOverBlockFights", "models": ["cheapest"], "min": 1})",
         0,
         {"level 2 (b2), model cheapest: pay over the median fight level's of its block = 0.667, band [1, "
          "inf]"}},
        {R"({"figure": "firstTryLossShareBlock", "models": ["none"], "block": 2, "min": 0.6})",
         1,
         {"levels 1-2, model none: first-try loss share, mean over the block's fight levels = 0.5, band "
          "[0.6, inf]"}},
        {R"({"figure": "finishedShare", "models": ["none", "cheapest"], "min": 1})",
         1,
         {"campaigns, model none: share of campaigns finished = 0, band [1, inf]"}},
        {R"({"figure": "meanTriesMedian", "models": ["none"], "levels": {"positions": [1, 3]}, "max": 3})",
         0,
         {"levels 1-3, model none: mean of the median tries per fight level = 3.75, band [-inf, 3]"}},
        {R"({"figure": "meanTriesMedian", "models": ["cheapest"], "levels": {"positions": [10, 60]}, "min": 1})",
         0,
         {"levels 10-60, model cheapest: mean of the median tries per fight level = no level reached, band "
          "[1, inf]"}},
        // none: 1 first-try win of 4 (fight level, seed) pairs; cheapest 4 of 4.
        {R"({"figure": "firstTryWinShareAll", "models": ["cheapest"], "above": "none"})", 1, {}},
        {R"({"figure": "firstTryWinShareAll", "models": ["none"], "above": "cheapest"})",
         0,
         {"fight levels, model none: first-try win share over fight levels and seeds = 0.25, band (1, inf]"}},
        {R"({"figure": "medianPlayTime", "models": ["cheapest"], "min": 31})",
         0,
         {"all levels, model cheapest: median over levels of the median seconds from the start tap to the "
          "end "
          "screen = 30, band [31, inf]"}},
        {R"({"figure": "stallPosition", "models": ["none", "cheapest"], "max": 2})",
         0,
         {"seed 1, model none: level where the campaign stalled = 3, band [-inf, 2]",
          "seed 2, model none: level where the campaign stalled = 3, band [-inf, 2]",
          "seed 1, model cheapest: level where the campaign stalled = finished, band [-inf, 2]",
          "seed 2, model cheapest: level where the campaign stalled = finished, band [-inf, 2]"}},
        // The last level paid 200 and the campaign ends with 800.
        {R"({"figure": "endMoneyOverLastPay", "models": ["cheapest"], "max": 3})",
         0,
         {"seed 1, model cheapest: money at the end over the last level's pay = 4, band [-inf, 3]",
          "seed 2, model cheapest: money at the end over the last level's pay = 4, band [-inf, 3]"}},
        // f3 is lost bare in both seeds: time wins it in both, size in one.
        {R"({"figure": "presetTurnsLoss", "track": "time", "seedShare": 1, "min": 1})", 1, {}},
        {R"({"figure": "presetTurnsLoss", "track": "size", "seedShare": 0.6, "min": 1})",
         0,
         {"fight levels, model none: levels where size 3 alone turns a loss into a win in >= 60% of seeds = "
          "0, "
          "band [1, inf]"}},
    };
    const json data = Data();
    // Each check is wrapped in targets of its own with a single band, so what comes back belongs
    // to that check alone.
    for (const BandCase& c : cases) {
        SCOPED_TRACE(c.check);
        json targets = {
            {"bands",
             json::array({{{"band", 1}, {"what", "t"}, {"checks", json::array({json::parse(c.check)})}}})}};
        std::string error;
        std::vector<BandCheck> checks = CheckBands(data, targets, error);
        // An error ends the whole test, since the counts below would mean nothing without checks.
        ASSERT_EQ(error, "");
        int in = 0;
        std::vector<std::string> out;
        for (const BandCheck& b : checks) {
            // Both models were played in the data, so a skipped check here would be one that was
            // passed over wrongly.
            EXPECT_FALSE(b.Skipped);
            if (b.Ok)
                ++in;
            else
                out.push_back(b.Message());
        }
        EXPECT_EQ(in, c.inBand);
        // Order counts too: levels in order within a model, and for campaign figures the seeds
        // within a model.
        EXPECT_EQ(out, c.out);
    }
}

// The data has only none and cheapest. The first check lacks the model it measures, the second the
// model it compares with, and either is enough to skip it.
TEST(BalanceBandsTest, ChecksOfModelsNotPlayedAreSkipped) {
    json targets = json::parse(R"({"bands": [{"band": 3, "what": "t", "checks": [
        {"figure": "triesMedian", "models": ["casual"], "max": 6},
        {"figure": "firstTryWinShareAll", "models": ["cheapest"], "above": "strong"}]}]})");
    std::string error;
    std::vector<BandCheck> checks = CheckBands(Data(), targets, error);
    ASSERT_EQ(checks.size(), 2u);
    // A skipped check also counts as Ok, so a report made with fewer models does not fail for the
    // ones left out.
    for (const BandCheck& b : checks) EXPECT_TRUE(b.Skipped && b.Ok) << b.Message();
}

// Each text holds one mistake, and the error must carry both the file's path and the place of the
// mistake, with list entries counted from 0.
TEST(BalanceBandsTest, TargetsFilesWithMistakesAreNamedByField) {
    const std::pair<const char*, const char*> cases[] = {
        {"[]", "expected an object with \"bands\""},
        {R"({"bands": [], "extra": 1})", "extra: unknown field"},
        {R"({"bands": [{"band": 1, "what": "x", "checks": []}]})",
         "bands[0].checks: expected a list of checks"},
        {R"({"bands": [{"band": 1, "what": "x", "checks": [{"figure": "tries", "models": ["a"], "max": 1}]}]})",
         "bands[0].checks[0].figure: unknown figure \"tries\""},
        {R"({"bands": [{"band": 1, "what": "x", "checks": [{"figure": "triesMedian", "max": 1}]}]})",
         "bands[0].checks[0].models: expected a list of player models"},
        {R"({"bands": [{"band": 1, "what": "x", "checks": [{"figure": "triesMedian", "models": ["a"]}]}]})",
         "bands[0].checks[0]: a band needs \"min\", \"max\" or \"above\""},
        {R"({"bands": [{"band": 1, "what": "x", "checks": [{"figure": "triesMedian", "models": ["a"], "min": 3, "max": 2}]}]})",
         "bands[0].checks[0]: \"min\" is above \"max\""},
        {R"({"bands": [{"band": 1, "what": "x", "checks": [{"figure": "triesMedian", "models": ["a"], "max": 2, "levels": {"fight": [3, 1]}}]}]})",
         "bands[0].checks[0].levels.fight: expected 1 <= from <= to"},
        {R"({"bands": [{"band": 1, "what": "x", "checks": [{"figure": "presetTurnsLoss", "track": "speed", "min": 2}]}]})",
         "bands[0].checks[0].track: expected \"time\" or \"size\""},
        {"{\"bands\": [", "not valid JSON"},
    };
    // The process id in the name keeps test processes that run at the same time from writing over
    // each other's file.
    const auto file =
        std::filesystem::temp_directory_path() / ("sk-targets-" + std::to_string(::getpid()) + ".json");
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before LoadTargets opens it. Opening also empties the file, so nothing of a longer
        // earlier text stays behind.
        std::ofstream(file) << text;
        json targets;
        std::string error;
        EXPECT_FALSE(LoadTargets(file, targets, error));
        EXPECT_NE(error.find(file.string() + ": "), std::string::npos) << error;
        // A search and not an equality: the parser may add its own words after "not valid JSON".
        EXPECT_NE(error.find(expected), std::string::npos) << error;
    }
    std::filesystem::remove(file);
    // The shipped file is sound.
    json targets;
    std::string error;
    // The path is built from SK_SOURCE_DIR, so the test does not depend on the directory it is
    // started in.
    EXPECT_TRUE(
        LoadTargets(std::filesystem::path(SK_SOURCE_DIR) / "content/levels/targets.json", targets, error))
        << error;
}

}  // namespace
