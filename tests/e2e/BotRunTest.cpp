// The bot's campaign runs: how long a level may take, and how a run that falls short ends.
#include <gtest/gtest.h>

#include <sstream>

#include "app/Game.h"
#include "app/Headless.h"
#include "platform/core/Log.h"

namespace {

struct BotRun {
    int exitCode = -1;
    std::string err;
    int outcomes = 0;
};

BotRun RunBot(std::vector<std::string> args, long long levelFrameCap) {
    sk::Log::SetEcho(false);
    app::ParseResult parsed = app::ParseCommandLine(args);
    EXPECT_EQ(parsed.error, "");
    std::string error;
    auto game = app::Game::Create(parsed.options, error);
    EXPECT_NE(game, nullptr) << error;
    BotRun r;
    if (!game) return r;
    std::ostringstream out, err;
    r.exitCode = app::RunHeadless(*game, {}, out, err, levelFrameCap);
    r.err = err.str();
    for (auto& line : sk::Log::Lines())
        if (line.find("bot: level") != std::string::npos) ++r.outcomes;
    return r;
}

}  // namespace

TEST(BotRunTest, FrameCapCountsEachLevelNotTheWholeRun) {
    // Three levels take about 4000 frames together and under 2000 each.
    BotRun r = RunBot({"--headless", "--bot", "--bot-levels", "3", "--bot-upgrades"}, 2000);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.outcomes, 3) << r.err;
    // One level cannot end within 300 frames: that run has failed and says so.
    BotRun capped = RunBot({"--headless", "--bot", "--bot-levels", "2"}, 300);
    EXPECT_EQ(capped.exitCode, 1);
    EXPECT_NE(capped.err.find("did not finish within 300 frames"), std::string::npos) << capped.err;
}

TEST(BotRunTest, RunThatFallsShortOfItsOutcomesFails) {
    // --frames ends the run after the first outcome of the two asked for.
    BotRun r = RunBot({"--headless", "--bot", "--bot-levels", "2", "--frames", "1500"}, app::kLevelFrameCap);
    EXPECT_EQ(r.outcomes, 1) << r.err;
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("saw 1 of 2 level outcomes"), std::string::npos) << r.err;
    BotRun enough = RunBot({"--headless", "--bot", "--frames", "1500"}, app::kLevelFrameCap);
    EXPECT_EQ(enough.exitCode, 0) << enough.err;
}
