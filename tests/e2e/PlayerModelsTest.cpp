// The player models: what the casual and the size player buy, and that every model's campaign is the same
// again for its seed and differs from seed to seed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/BalanceCampaign.h"
#include "app/PlayerModels.h"
#include "content/BuildList.h"
#include "content/LevelFile.h"
#include "platform/core/Log.h"
#include "tests/e2e/E2eFixture.h"

using namespace app;

namespace {

TEST(PlayerModelsTest, CasualBuysOnlyAfterALossTheTutorialsTrackFirst) {
    using Offer = BotStyle::Offer;
    const std::vector<Offer> offers = {
        {"size", 120.f, true, false}, {"time", 150.f, true, false}, {"speed", 100.f, false, true}};
    const std::vector<Offer> timeTooDear = {{"size", 120.f, true, false}, {"time", 900.f, false, false}};
    struct Case {
        const std::vector<Offer>* offers;
        bool afterLoss;
        const char* pointed;
        int pick;
    };
    const Case cases[] = {
        {&offers, false, "time", -1},      // won the last try: nothing
        {&offers, false, nullptr, -1},     //
        {&offers, true, "time", 1},        // the hand's track, though size is cheaper
        {&offers, true, nullptr, 0},       // then the cheapest it can afford (speed is out of reach)
        {&timeTooDear, true, "time", -1},  // the hand's track too dear: saves for it
    };
    CasualStyle casual(1);
    for (const Case& c : cases) {
        BotStyle::Menu menu;
        menu.afterLoss = c.afterLoss;
        menu.pointed = c.pointed;
        EXPECT_EQ(casual.PickUpgrade(*c.offers, menu), c.pick)
            << "after a loss " << c.afterLoss << ", pointed " << (c.pointed ? c.pointed : "-");
    }
}

TEST(PlayerModelsTest, SizeModelBuysSizeFirstThenSpendsTheRest) {
    using Offer = BotStyle::Offer;
    struct Case {
        std::vector<Offer> offers;
        int pick;
    };
    const Case cases[] = {
        {{{"time", 100.f, true, false}, {"size", 140.f, true, false}, {"speed", 90.f, true, false}}, 1},
        // size too dear: the cheapest of the others, not saving for size
        {{{"time", 100.f, true, false}, {"size", 900.f, false, false}, {"speed", 90.f, true, false}}, 2},
        {{{"time", 100.f, false, false}, {"size", 900.f, false, false}}, -1},
    };
    SizeFirstStyle style(1);
    for (const Case& c : cases) EXPECT_EQ(style.PickUpgrade(c.offers, {}), c.pick) << "case " << (&c - cases);
}

class ModelSeedsTest : public E2eTest {};

// A campaign of the shipped build list's first two levels as each model, for seeds 1, 1 again and 2: what the
// tries leave (units swallowed, share, money, time) is the same for the same seed and not for another.
TEST_F(ModelSeedsTest, EveryModelsCampaignFollowsItsSeed) {
    std::filesystem::create_directories(dir / "levels");
    nlohmann::json list;
    std::ifstream(DefaultLevelsDir() / "buildlist.json") >> list;
    ASSERT_GE(list["levels"].size(), 2u);
    list["levels"].erase(list["levels"].begin() + 2, list["levels"].end());
    for (const auto& level : list["levels"])
        std::filesystem::copy_file(DefaultLevelsDir() / level.get<std::string>(),
                                   dir / "levels" / level.get<std::string>());
    Write("levels/buildlist.json", list.dump());
    Options o;
    o.LevelsDir = dir / "levels";
    sk::Log::SetEcho(false);
    auto trace = [](const BalanceCampaign& c) {
        std::string t = c.Stopped;
        for (const BalanceAttempt& a : c.Attempts)
            t += " " + std::to_string(a.Swallowed) + "/" + std::to_string(a.Share) + "/" +
                 std::to_string(a.MoneyEnd) + "/" + std::to_string(a.PlayTime.value_or(-1.0));
        return t;
    };
    for (const PlayerModel& m : PlayerModels()) {
        SCOPED_TRACE(m.Name);
        const std::string one = trace(RunCampaign(o, m, 1));
        EXPECT_EQ(trace(RunCampaign(o, m, 1)), one);
        EXPECT_NE(trace(RunCampaign(o, m, 2)), one);
    }
}

}  // namespace
