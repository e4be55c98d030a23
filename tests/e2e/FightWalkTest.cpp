// Every shipped fight level, played by the bot after buying upgrades through the menu's buttons:
// with four levels of each track it is won, and a won fight shows the boss walking long enough
// to be seen (an army laid out too deep once let the boss die on its first step). One gtest case
// per level and upgrade set, so that ctest runs them side by side.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/Bot.h"
#include "app/Game.h"
#include "app/Headless.h"
#include "content/BuildList.h"
#include "content/LevelFile.h"
#include "game/army/Boss.h"
#include "game/army/BossController.h"
#include "game/army/SoldiersController.h"
#include "game/flow/GameController.h"
#include "game/flow/IncrementSystem.h"
#include "game/flow/MainGameManager.h"
#include "platform/core/Log.h"
#include "platform/input/Input.h"

namespace {

// 1.5 s at 60 frames a second, for a win by up to kCloseWin over the threshold; a crushing win
// ends sooner (the boss dies nearer its start), but never on its first steps.
constexpr int kMinWalkFrames = 90;
constexpr int kMinCrushingWalkFrames = 45;
constexpr float kCloseWin = 0.3f;

struct Upgrades {
    int time, size, speed;
};

struct FightCase {
    int level;  // 1-based position in the build list
    Upgrades upgrades;
};

std::string CaseName(const testing::TestParamInfo<FightCase>& info) {
    const FightCase& c = info.param;
    return "Level" + std::to_string(c.level) + "_Time" + std::to_string(c.upgrades.time) + "Size" +
           std::to_string(c.upgrades.size) + "Speed" + std::to_string(c.upgrades.speed);
}

std::vector<FightCase> AllCases() {
    std::vector<FightCase> cases;
    const std::vector<LevelFile> levels = LoadLevelFiles(DefaultLevelsDir() / "buildlist.json");
    for (size_t i = 0; i < levels.size(); ++i)
        if (!levels[i].IsBonusLevel)
            for (const Upgrades& u : {Upgrades{1, 1, 1}, Upgrades{4, 4, 4}})
                cases.push_back({static_cast<int>(i + 1), u});
    return cases;
}

class FightWalkTest : public testing::TestWithParam<FightCase> {
protected:
    void SetUp() override {
        sk::Log::SetEcho(false);
        app::ParseResult parsed =
            app::ParseCommandLine({"--headless", "--level", std::to_string(GetParam().level)});
        ASSERT_EQ(parsed.error, "");
        std::string error;
        game = app::Game::Create(parsed.options, error);
        ASSERT_NE(game, nullptr) << error;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) game->engine().Frame(app::kHeadlessFrame);
    }
    void Tap(const std::string& name) {
        auto p = app::ScreenPointOf(name);
        ASSERT_TRUE(p.has_value()) << name;
        sk::Input::Get().FingerDown(77, *p);
        sk::Input::Get().FingerUp(77, *p);
        Frames(2);
    }
    // Buys each track up to its level through its button, as a player would, with the money
    // of the developer key.
    void BuyUpgrades(const Upgrades& want) {
        GameController* gc = GameController::Instance;
        ASSERT_NE(gc, nullptr);
        for (int i = 0; i < 7; ++i) {
            sk::Input::Get().PressKey(sk::Key::O);
            Frames(1);
        }
        struct Track {
            IncrementSystem* track;
            const char* button;
            int level;
        };
        // The menu's tutorial asks for the time button first.
        const Track tracks[] = {{gc->TimeIncrementSystem, "TimeUpgradeBtn", want.time},
                                {gc->SizeIncrementSystem, "SizeUpgradeBtn", want.size},
                                {gc->SpeedIncrementSystem, "SpeedUpgradeBtn", want.speed}};
        for (const Track& t : tracks) {
            ASSERT_NE(t.track, nullptr);
            for (int i = 0; i < 20 && t.track->GetLevel() < t.level; ++i) Tap(t.button);
            ASSERT_EQ(t.track->GetLevel(), t.level) << t.button;
        }
    }
    std::unique_ptr<app::Game> game;
};

TEST_P(FightWalkTest, WonFightShowsTheBossWalking) {
    Frames(30);
    BuyUpgrades(GetParam().upgrades);
    app::Bot bot(1);
    int walking = 0;
    for (int i = 0; i < 60 * 120 && bot.Step(); ++i) {
        game->engine().Frame(app::kHeadlessFrame);
        Boss* boss = BossController::Instance ? BossController::Instance->BossComp : nullptr;
        if (boss && boss->GetStateName() == "walking") ++walking;
    }
    ASSERT_EQ(bot.Results().size(), 1u);
    const std::string& result = bot.Results()[0];
    std::cout << result << ", boss walked " << walking << " frames\n";
    MainGameManager* mgm = MainGameManager::Instance();
    ASSERT_NE(mgm, nullptr);
    const Upgrades& u = GetParam().upgrades;
    if (u.time >= 4 && u.size >= 4 && u.speed >= 4) {
        EXPECT_TRUE(mgm->GameWin()) << "upgrades are enough: " << result;
    }
    if (!mgm->GameWin()) return;
    SoldiersController* army = SoldiersController::Instance;
    ASSERT_NE(army, nullptr);
    const bool close = army->GetFightShare() - army->GetFightThreshold() <= kCloseWin;
    EXPECT_GE(walking, close ? kMinWalkFrames : kMinCrushingWalkFrames) << result;
}

INSTANTIATE_TEST_SUITE_P(ShippedLevels, FightWalkTest, testing::ValuesIn(AllCases()), CaseName);

}  // namespace
