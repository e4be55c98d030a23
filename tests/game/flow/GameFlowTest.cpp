#include <climits>

#include "game/ui/MainCanvas.h"
#include "platform/ui/Text.h"
#include "tests/game/flow/FlowTestScene.h"

using namespace flowtest;

namespace {
std::string LevelLabel() {
    return MainCanvas::Instance && MainCanvas::Instance->m_LevelNumText
               ? MainCanvas::Instance->m_LevelNumText->GetText()
               : "<no label>";
}
int StoredLevel() {
    return sk::Settings::GetInt("LevelNum", -100);
}
}  // namespace

TEST_F(FlowTest, FirstRunCreatesLevelNumberOneAndShowsIt) {
    Start(MakeLevel("L1"));
    EXPECT_FALSE(sk::Settings::HasKey("LevelNum"));
    Frames(1);
    EXPECT_EQ(StoredLevel(), 1);
    EXPECT_EQ(LevelLabel(), "1");
    EXPECT_EQ(manager().GameScreen(), EGameScreen::MENU);
    EXPECT_FALSE(manager().GameStarted());
}

TEST_F(FlowTest, WinThenNextLevelRaisesLevelNumberTwiceAndLoadsTheNextScene) {
    Start({MakeLevel("L1"), MakeLevel("L2", 1)});
    Frames(1);
    manager().StartGame();
    EXPECT_TRUE(manager().GameStarted());
    EXPECT_EQ(manager().GameScreen(), EGameScreen::GAME);

    manager().SetPlayerWin();
    EXPECT_EQ(StoredLevel(), 2);
    EXPECT_FALSE(manager().GameStarted());
    EXPECT_TRUE(manager().GameWin());
    EXPECT_EQ(manager().GameScreen(), EGameScreen::OVER);
    EXPECT_EQ(CountLog("Player win"), 1);

    manager().NextLevel();
    EXPECT_EQ(StoredLevel(), 3);
    Frames(2);
    EXPECT_EQ(scene().Name(), "L2");
    EXPECT_EQ(scene().BuildIndex(), 1);
    EXPECT_EQ(LevelLabel(), "3");
    EXPECT_EQ(manager().GameScreen(), EGameScreen::MENU);

    // After the last scene the last one comes again; the number still rises.
    manager().NextLevel();
    Frames(2);
    EXPECT_EQ(scene().BuildIndex(), 1);
    EXPECT_EQ(StoredLevel(), 4);
    EXPECT_EQ(LevelLabel(), "4");
}

TEST_F(FlowTest, LossAndRetryKeepTheLevelNumberAndReloadTheSameScene) {
    sk::Settings::SetInt("LevelNum", 5);
    Start({MakeLevel("L1"), MakeLevel("L2", 1)}, 1);
    Frames(1);
    manager().StartGame();
    manager().SetPlayerLose();
    EXPECT_TRUE(manager().GameLose());
    EXPECT_EQ(manager().GameScreen(), EGameScreen::OVER);
    EXPECT_EQ(CountLog("Player lose"), 1);
    manager().RestartGame();
    Frames(2);
    EXPECT_EQ(scene().Name(), "L2");
    EXPECT_EQ(StoredLevel(), 5);
    EXPECT_EQ(LevelLabel(), "5");
    // A fresh manager of the reloaded scene, back on the menu.
    EXPECT_EQ(manager().GameScreen(), EGameScreen::MENU);
    EXPECT_FALSE(manager().GameStarted());
}

TEST_F(FlowTest, AnalyticsNamesFollowTheSceneIndexNotTheBuildIndex) {
    Start(MakeLevel("L1", 4));
    Frames(1);
    sk::Analytics::ClearEvents();
    manager().StartGame();
    manager().SetPlayerLose();
    manager().SetPlayerWin();
    const auto& events = sk::Analytics::Events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0].Status, sk::ProgressionStatus::Start);
    EXPECT_EQ(events[0].Name, "Level_5");
    EXPECT_EQ(events[1].Status, sk::ProgressionStatus::Fail);
    EXPECT_EQ(events[1].Name, "Level_5");
    EXPECT_EQ(events[2].Status, sk::ProgressionStatus::Complete);
    EXPECT_EQ(events[2].Name, "Level_5");
}

TEST_F(FlowTest, F12ClearsTheWholeStoreAndTheNextWinStoresOne) {
    Start(MakeLevel("L1"));
    Frames(1);
    controller().AddMoney(10.f);
    controller().UpgradeTime();
    sk::Settings::SetInt("UpgradeTutorialComplete", 1);
    ASSERT_FALSE(sk::Settings::Entries().empty());
    const float moneyInMemory = controller().MoneyTotalIncome;

    PressKey(sk::Key::F12);
    EXPECT_TRUE(sk::Settings::Entries().empty());
    // What the scene holds in memory stays until it is written again.
    EXPECT_FLOAT_EQ(controller().MoneyTotalIncome, moneyInMemory);

    manager().SetPlayerWin();
    EXPECT_EQ(StoredLevel(), 1);
}

TEST_F(FlowTest, BrokenStoredLevelNumberStartsAgainAtOne) {
    for (int bad : {0, -7}) {
        sk::Settings::SetInt("LevelNum", bad);
        Start(MakeLevel("L1"));
        sk::Log::ClearLines();
        Frames(1);
        EXPECT_EQ(StoredLevel(), 1) << bad;
        EXPECT_EQ(LevelLabel(), "1") << bad;
        EXPECT_EQ(CountLog("warning: MainGameManager: stored \"LevelNum\""), 1) << bad;
    }
    // The highest number does not wrap round to a negative one.
    sk::Settings::SetInt("LevelNum", INT_MAX);
    Start(MakeLevel("L1"));
    Frames(1);
    manager().SetPlayerWin();
    EXPECT_EQ(StoredLevel(), INT_MAX);
}

TEST_F(FlowTest, MediumHapticIsThrottled) {
    Start(MakeLevel("L1"));
    Seconds(0.1f);
    manager().PlayMediumHaptic();  // 0.1 s after the load: not above 0.15
    EXPECT_EQ(sk::Haptics::ImpactCount(), 0);
    Seconds(0.4f);
    manager().PlayMediumHaptic();
    Seconds(0.1f);
    manager().PlayMediumHaptic();
    EXPECT_EQ(sk::Haptics::ImpactCount(), 1);
    Seconds(0.1f);
    manager().PlayMediumHaptic();
    EXPECT_EQ(sk::Haptics::ImpactCount(), 2);
}

TEST_F(FlowTest, ManagerInstanceIsAlwaysTheLoadedScenes) {
    EXPECT_EQ(MainGameManager::Instance(), nullptr);  // no engine at all
    Start(MakeLevel("L1"));
    MainGameManager* first = MainGameManager::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_SceneIndex, 0);
    first->RestartGame();
    Frames(1);
    EXPECT_NE(MainGameManager::Instance(), nullptr);
    EXPECT_EQ(MainGameManager::Instance()->GameScreen(), EGameScreen::MENU);
}
