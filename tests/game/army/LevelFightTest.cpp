// The fight in a real level scene: units swallowed through the hole's volumes under physics, the
// time-out, the hole's glide, the release, the boss and the end screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "content/BuildList.h"
#include "content/LevelFile.h"
#include "game/army/Boss.h"
#include "game/army/BossController.h"
#include "game/army/SoldiersController.h"
#include "game/flow/GameController.h"
#include "game/flow/IncrementSystem.h"
#include "game/flow/MainGameManager.h"
#include "game/hole/PlayerController.h"
#include "game/ui/MainCanvas.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/services/Analytics.h"
#include "platform/services/MemorySettingsStore.h"
#include "platform/services/Settings.h"
#include "platform/services/SqliteSettingsStore.h"

namespace {

// Each unit weighs 1, so the damage share in these tests is simply units swallowed over units in
// the level: 3 of 4 gives 0.75.
LevelUnit At(UnitKind kind, sk::Vec3 p) {
    LevelUnit u;
    u.Kind = kind;
    u.Position = p;
    u.Damage = 1;
    return u;
}

// Runs a whole level in a real engine instead of calling the controllers directly. SetUp puts in a
// fresh in-memory store, so saved levels and prices cannot pass from one test to the next. Play
// then builds the scene and starts the game, and the tests step frames until the state they wait
// for appears.
class LevelFightTest : public ::testing::Test {
protected:
    void SetUp() override {
        sk::Log::SetEcho(false);
        sk::Log::ClearLines();
        sk::Settings::Use(std::make_unique<sk::MemorySettingsStore>());
        sk::Analytics::ClearEvents();
    }
    // Units over the hole's opening fall in at once; the others stay on the field.
    // `onMenu` runs on the menu, before the start.
    void Play(int overHole, int onField, float threshold, const std::function<void()>& onMenu = {}) {
        LevelFile level;
        level.Name = "FightLevel";
        level.Hole.Position = {0.f, 0.f, -15.f};
        level.Boss.Position = {0.f, 0.f, 15.f};
        level.Boss.DamageThreshold = threshold;
        for (int i = 0; i < overHole; ++i)
            level.Units.push_back(At(UnitKind::SmallSoldier, {0.f, 0.f, -15.f}));
        // Placed 25 further along z than the hole's starting point, in a row from x = -15 with 2
        // between neighbours.
        for (int i = 0; i < onField; ++i)
            level.Units.push_back(At(UnitKind::SmallSoldier, {-15.f + 2.f * i, 0.f, 10.f}));
        engine = std::make_unique<sk::Engine>();
        engine->SetBuildList({MakeLevelScene(level)});
        engine->LoadSceneNow(0);
        // Gives the scene some frames to run before onMenu and StartGame reach for its singletons.
        Frames(10);
        if (onMenu) onMenu();
        MainGameManager::Instance()->StartGame();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine->Frame(1.f / 60.f);
    }
    // Checks before every frame and once more after the last, so a condition met on the final
    // frame still counts. The limit is simulated time: 40 s is at most 2400 frames. Since done is
    // called again for the result, it must give the same answer when repeated.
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
    // Waiting for either ending stops the run early if the fight goes the wrong way; the next
    // check tells which one came.
    ASSERT_TRUE(RunUntil([&] { return boss->IsDeadBoss() || boss->HasKicked(); }, 30.f));
    EXPECT_TRUE(boss->IsDeadBoss());
    EXPECT_EQ(MainGameManager::Instance()->GameScreen(), EGameScreen::OVER);
    Frames(100);
    ASSERT_NE(MainCanvas::Instance->m_GameWinUI, nullptr);
    EXPECT_TRUE(MainCanvas::Instance->m_GameWinUI->ActiveSelf());
    EXPECT_EQ(sk::Settings::GetInt("LevelNum"), 2);
}

TEST_F(LevelFightTest, WonFightResetsTheThreeTracksInMemoryAndTheWinStoresThem) {
    // The process id keeps test processes running side by side from sharing a database.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("sk-fight-reset-" + std::to_string(::getpid()) + ".db");
    std::filesystem::remove(file);
    // Replaces the in-memory store from SetUp, and must come before Play so that the upgrades made
    // on the menu reach the file.
    sk::Settings::Use(std::make_unique<sk::SqliteSettingsStore>(file));
    std::vector<IncrementSystem*> tracks;
    Play(3, 1, 0.5f, [&] {
        GameController& gc = *GameController::Instance;
        tracks = {gc.TimeIncrementSystem, gc.SizeIncrementSystem, gc.SpeedIncrementSystem};
        for (IncrementSystem* t : tracks) {
            t->Upgrade();
            t->Upgrade();
            ASSERT_EQ(t->GetLevel(), 2);
            ASSERT_GT(t->GetPrice(), t->Price);
        }
    });
    // Proves that onMenu ran and filled the list; with an empty one the loops below would pass
    // without checking anything.
    ASSERT_EQ(tracks.size(), 3u);
    ASSERT_TRUE(RunUntil([&] { return SoldiersController::Instance->IsFightDecided(); }, 40.f));
    ASSERT_TRUE(GameController::Instance->IsPlayerWins);
    // Decided: reset in memory, while the file keeps what was paid for until the boss dies.
    {
        // A second store on the same file shows what has been written, as opposed to what the game
        // holds in memory.
        sk::SqliteSettingsStore reopened(file);
        for (IncrementSystem* t : tracks) {
            const std::string name = t->gameObject().Name();
            EXPECT_EQ(t->GetLevel(), 0) << name;
            EXPECT_FLOAT_EQ(t->GetPrice(), t->Price) << name;
            // The fallback of -1 tells a missing key from a stored 0.
            EXPECT_EQ(std::get<int>(reopened.Get("Level_" + name).value_or(-1)), 2) << name;
        }
        EXPECT_EQ(std::get<int>(reopened.Get("LevelNum").value_or(-1)), 1);
    }
    Boss* boss = BossController::Instance->BossComp;
    ASSERT_TRUE(RunUntil([&] { return boss->IsDeadBoss(); }, 30.f));
    sk::SqliteSettingsStore reopened(file);
    for (IncrementSystem* t : tracks) {
        const std::string name = t->gameObject().Name();
        EXPECT_EQ(std::get<int>(reopened.Get("Level_" + name).value_or(-1)), 0) << name;
        EXPECT_FLOAT_EQ(std::get<float>(reopened.Get("Price_" + name).value_or(-1.f)), t->Price) << name;
    }
    EXPECT_EQ(std::get<int>(reopened.Get("LevelNum").value_or(-1)), 2);
    // The engine goes before the store its objects use, and the store before the files are
    // deleted.
    engine.reset();
    sk::Settings::Use(nullptr);
    std::filesystem::remove(file);
    // SQLite keeps these two companion files beside the database in write-ahead logging mode.
    std::filesystem::remove(file.string() + "-wal");
    std::filesystem::remove(file.string() + "-shm");
}

TEST_F(LevelFightTest, ShortArmyLosesAtTheHole) {
    Play(1, 3, 0.5f);
    Boss* boss = BossController::Instance->BossComp;
    // The limit spans both the wait for the decision and the boss's walk, which the tests above
    // time separately as 40 s and 30 s.
    ASSERT_TRUE(RunUntil([&] { return boss->IsDeadBoss() || boss->HasKicked(); }, 70.f));
    EXPECT_TRUE(boss->HasKicked());
    // One of four units is a share of 0.25, and 1 - 0.25 / 0.5 leaves the boss half its health.
    EXPECT_NEAR(boss->GetTargetHpProgress(), 0.5f, 1e-5f);
    Frames(100);
    ASSERT_NE(MainCanvas::Instance->m_GameOverUI, nullptr);
    EXPECT_TRUE(MainCanvas::Instance->m_GameOverUI->ActiveSelf());
}

}  // namespace
