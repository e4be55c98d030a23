// The fight in a real level scene: units swallowed through the hole's volumes under physics, the
// time-out, the hole's glide, the release, the boss and the end screen.
#include <gtest/gtest.h>

#include <memory>

#include "content/BuildList.h"
#include "content/LevelFile.h"
#include "game/army/Boss.h"
#include "game/army/BossController.h"
#include "game/army/SoldiersController.h"
#include "game/flow/GameController.h"
#include "game/flow/MainGameManager.h"
#include "game/hole/PlayerController.h"
#include "game/ui/MainCanvas.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/services/Analytics.h"
#include "platform/services/MemorySettingsStore.h"
#include "platform/services/Settings.h"

namespace {

LevelUnit At(UnitKind kind, sk::Vec3 p) {
    LevelUnit u;
    u.Kind = kind;
    u.Position = p;
    u.Damage = 1;
    return u;
}

class LevelFightTest : public ::testing::Test {
protected:
    void SetUp() override {
        sk::Log::SetEcho(false);
        sk::Log::ClearLines();
        sk::Settings::Use(std::make_unique<sk::MemorySettingsStore>());
        sk::Analytics::ClearEvents();
    }
    // Units over the hole's opening fall in at once; the others stay on the field.
    void Play(int overHole, int onField, float threshold) {
        LevelFile level;
        level.Name = "FightLevel";
        level.Hole.Position = {0.f, 0.f, -15.f};
        level.Boss.Position = {0.f, 0.f, 15.f};
        level.Boss.DamageThreshold = threshold;
        for (int i = 0; i < overHole; ++i)
            level.Units.push_back(At(UnitKind::SmallSoldier, {0.f, 0.f, -15.f}));
        for (int i = 0; i < onField; ++i)
            level.Units.push_back(At(UnitKind::SmallSoldier, {-15.f + 2.f * i, 0.f, 10.f}));
        engine = std::make_unique<sk::Engine>();
        engine->SetBuildList({MakeLevelScene(level)});
        engine->LoadSceneNow(0);
        Frames(10);
        MainGameManager::Instance()->StartGame();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine->Frame(1.f / 60.f);
    }
    bool RunUntil(const std::function<bool()>& done, float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60.f) && !done(); ++i) Frames(1);
        return done();
    }
    std::unique_ptr<sk::Engine> engine;
};

TEST_F(LevelFightTest, SwallowedArmyWinsAndTheWinScreenOpens) {
    Play(3, 1, 0.5f);
    Boss* boss = BossController::Instance->BossComp;
    ASSERT_TRUE(RunUntil([&] { return SoldiersController::Instance->IsFightDecided(); }, 40.f));
    EXPECT_EQ(PlayerController::Instance->GetCollectedSoldiersList()->size(), 3u);
    EXPECT_FLOAT_EQ(SoldiersController::Instance->GetFightShare(), 0.75f);
    EXPECT_TRUE(GameController::Instance->IsPlayerWins);
    ASSERT_TRUE(RunUntil([&] { return boss->IsDeadBoss() || boss->HasKicked(); }, 30.f));
    EXPECT_TRUE(boss->IsDeadBoss());
    EXPECT_EQ(MainGameManager::Instance()->GameScreen(), EGameScreen::OVER);
    Frames(100);
    ASSERT_NE(MainCanvas::Instance->m_GameWinUI, nullptr);
    EXPECT_TRUE(MainCanvas::Instance->m_GameWinUI->ActiveSelf());
    EXPECT_EQ(sk::Settings::GetInt("LevelNum"), 2);
}

TEST_F(LevelFightTest, ShortArmyLosesAtTheHole) {
    Play(1, 3, 0.5f);
    Boss* boss = BossController::Instance->BossComp;
    ASSERT_TRUE(RunUntil([&] { return boss->IsDeadBoss() || boss->HasKicked(); }, 70.f));
    EXPECT_TRUE(boss->HasKicked());
    EXPECT_NEAR(boss->GetTargetHpProgress(), 0.5f, 1e-5f);
    Frames(100);
    ASSERT_NE(MainCanvas::Instance->m_GameOverUI, nullptr);
    EXPECT_TRUE(MainCanvas::Instance->m_GameOverUI->ActiveSelf());
}

}  // namespace
