#include <algorithm>
#include <climits>
#include <functional>
#include <optional>

#include "game/ui/MainCanvas.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/GameObject.h"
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
// Ten seconds of silence: its sound objects outlive the tests that count them.
sk::AudioClipPtr LongClip() {
    return sk::AudioClip::Create("TestClip", std::vector<float>(1000, 0.f), 100);
}
std::vector<sk::AudioSource*> SoundsOf(const sk::AudioClipPtr& clip) {
    std::vector<sk::AudioSource*> out;
    for (sk::AudioSource* s : sk::Engine::Current().scene().FindObjectsOfType<sk::AudioSource>())
        if (s->Clip() == clip) out.push_back(s);
    return out;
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

TEST_F(FlowTest, WinRaisesLevelNumberOnceStoresTheLevelReachedAndNextLevelLoadsIt) {
    Start({MakeLevel("L1"), MakeLevel("L2", 1)});
    Frames(1);
    manager().StartGame();
    EXPECT_TRUE(manager().GameStarted());
    EXPECT_EQ(manager().GameScreen(), EGameScreen::GAME);

    hole().transform().SetPosition({4.f, 0.f, -12.f});
    manager().SetPlayerWin();
    EXPECT_EQ(StoredLevel(), 2);
    EXPECT_EQ(sk::Settings::GetInt("LevelIndex", -1), 1);
    // The win effect goes under "_Dynamic", on the ground at the hole.
    sk::GameObject* dynamic = scene().Find("_Dynamic");
    ASSERT_NE(dynamic, nullptr);
    ASSERT_EQ(dynamic->transform().ChildCount(), 1u);
    const sk::Vec3 effect = dynamic->transform().GetChild(0)->Position();
    EXPECT_FLOAT_EQ(effect.x, 4.f);
    EXPECT_FLOAT_EQ(effect.y, 0.3f);
    EXPECT_FLOAT_EQ(effect.z, -12.f);
    EXPECT_FALSE(manager().GameStarted());
    EXPECT_TRUE(manager().GameWin());
    EXPECT_EQ(manager().GameScreen(), EGameScreen::OVER);
    EXPECT_EQ(CountLog("Player win"), 1);

    // The button only moves on: the number rose with the win.
    manager().NextLevel();
    EXPECT_EQ(StoredLevel(), 2);
    Frames(2);
    EXPECT_EQ(scene().Name(), "L2");
    EXPECT_EQ(scene().BuildIndex(), 1);
    EXPECT_EQ(LevelLabel(), "2");
    EXPECT_EQ(manager().GameScreen(), EGameScreen::MENU);

    // Won, the last scene comes again; the number rises by the win, and the level reached is
    // past the list (a longer list in a later version goes on from there).
    manager().StartGame();
    manager().SetPlayerWin();
    EXPECT_EQ(sk::Settings::GetInt("LevelIndex", -1), 2);
    manager().NextLevel();
    Frames(2);
    EXPECT_EQ(scene().BuildIndex(), 1);
    EXPECT_EQ(StoredLevel(), 3);
    EXPECT_EQ(LevelLabel(), "3");
    // A loss stores no progress.
    manager().StartGame();
    manager().SetPlayerLose();
    EXPECT_EQ(StoredLevel(), 3);
    EXPECT_EQ(sk::Settings::GetInt("LevelIndex", -1), 2);
}

// Where a launch opens the campaign, for a list of 3 levels.
TEST_F(FlowTest, LevelReachedIsTheStoredIndexWithinTheList) {
    struct Case {
        std::optional<int> stored;
        int opens;
    };
    for (const Case& c : std::vector<Case>{{std::nullopt, 0}, {0, 0}, {2, 2}, {3, 2}, {57, 2}, {-4, 0}}) {
        sk::Settings::DeleteAll();
        if (c.stored) sk::Settings::SetInt("LevelIndex", *c.stored);
        EXPECT_EQ(MainGameManager::LevelReached(3), c.opens) << (c.stored ? *c.stored : -99);
    }
    EXPECT_EQ(CountLog("warning: "), 1);  // the negative one, named
    EXPECT_EQ(MainGameManager::LevelReached(0), 0);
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

TEST_F(FlowTest, ThrottledFeedbacksFireAtMostOncePerCoolDown) {
    const sk::AudioClipPtr clip = LongClip();
    struct Case {
        const char* name;
        float coolDown;
        std::function<void()> play;
        std::function<int()> count;
    };
    const Case cases[] = {
        {"manager haptic", 0.15f, [this] { manager().PlayMediumHaptic(); },
         [] { return sk::Haptics::ImpactCount(); }},
        {"income haptic", 1.0f, [this] { controller().PlayIncomeHaptic(); },
         [] { return sk::Haptics::ImpactCount(); }},
        {"income sound", 0.4f,
         [this, clip] {
             controller().SFX_GenerateIncome = clip;
             controller().PlayIncomeSFX();
         },
         [&] { return static_cast<int>(SoundsOf(clip).size()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sk::Haptics::ResetCount();
        Start(MakeLevel("L1"));
        // The cool-down counts from the scene's load: not yet over just before it ends.
        Seconds(c.coolDown - 0.05f);
        c.play();
        EXPECT_EQ(c.count(), 0);
        Seconds(0.1f);
        c.play();
        EXPECT_EQ(c.count(), 1);
        Seconds(c.coolDown - 0.05f);
        c.play();
        EXPECT_EQ(c.count(), 1);
        Seconds(0.1f);  // the dropped call did not restart the cool-down
        c.play();
        EXPECT_EQ(c.count(), 2);
    }
    // The income sound plays at pitch 0.85.
    for (const sk::AudioSource* s : SoundsOf(clip)) EXPECT_FLOAT_EQ(s->Pitch(), 0.85f);
}

TEST_F(FlowTest, EatSoundCalledEveryFrameComesEveryTenthFrameAtARandomPitch) {
    const sk::AudioClipPtr clip = LongClip();
    Start(MakeLevel("L1"));
    std::vector<int> soundFrames;
    for (int frame = 1; frame <= 60; ++frame) {
        Frames(1);
        const size_t before = SoundsOf(clip).size();
        manager().PlayEatSFX(clip);
        if (SoundsOf(clip).size() > before) soundFrames.push_back(frame);
    }
    // More than 0.15 s of frame time must have gathered: nine frames of 1/60 s are 0.15 at
    // best, so the first sound comes on the ninth or tenth frame and every gap is the same.
    ASSERT_GE(soundFrames.size(), 5u);
    EXPECT_TRUE(soundFrames[0] == 9 || soundFrames[0] == 10) << soundFrames[0];
    for (size_t i = 1; i < soundFrames.size(); ++i)
        EXPECT_EQ(soundFrames[i] - soundFrames[i - 1], soundFrames[0]);
    float low = 2.f, high = 0.f;
    for (const sk::AudioSource* s : SoundsOf(clip)) {
        EXPECT_GE(s->Pitch(), 0.95f);
        EXPECT_LE(s->Pitch(), 1.1f);
        EXPECT_FLOAT_EQ(s->Volume(), 0.5f);
        EXPECT_FALSE(s->Loop());
        low = std::min(low, s->Pitch());
        high = std::max(high, s->Pitch());
    }
    EXPECT_GT(high, low);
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
