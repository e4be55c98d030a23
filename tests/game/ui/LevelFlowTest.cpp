// A whole level scene driven through the real input path: purchases by tapping the upgrade
// buttons, the start control, the joystick under the finger, and the collecting phase up to the
// time-up banner.
#include <gtest/gtest.h>

#include <memory>

#include "content/BuildList.h"
#include "content/LevelFile.h"
#include "game/audio/AudioManager.h"
#include "game/camera/MainCamera.h"
#include "game/flow/GameController.h"
#include "game/flow/IncrementSystem.h"
#include "game/flow/MainGameManager.h"
#include "game/hole/PlayerController.h"
#include "game/ui/JoystickPanel.h"
#include "game/ui/MainCanvas.h"
#include "game/ui/ProgressRing.h"
#include "game/ui/UpgradeButton.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Screen.h"
#include "platform/input/Input.h"
#include "platform/services/MemorySettingsStore.h"
#include "platform/services/Settings.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace {

// Each test loads its own level with Load, then drives it by keys, fingers and frames of 1/60 s.
// The canvas, controllers and camera are reached through their static instances, so nothing may be
// read from them before Load.
class LevelFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        sk::Log::SetEcho(false);
        // Upgrade levels and the tutorial flag are kept in the settings. A new memory store for
        // each test means that purchases made in one test do not change the starting prices of the
        // next.
        sk::Settings::Use(std::make_unique<sk::MemorySettingsStore>());
        sk::Screen::SetSize(540, 960);
    }
    // `unitOnHole`: one more unit stands over the opening and falls in at once.
    void Load(bool unitOnHole) {
        LevelFile level;
        level.Name = "UiFlow";
        level.Hole.Position = {0.f, 0.f, -10.f};
        level.Ground.Center = {0.f, 0.f, 0.f};
        // Centred on the origin, this reaches 20 to each side and 40 forward and back, so the hole
        // at -10 and the units at 12 and 20 all lie on it.
        level.Ground.Size = {40.f, 80.f};
        for (float x : {-12.f, 12.f}) {  // far from the hole: the countdown ends the phase
            LevelUnit u;
            u.Position = {x, 0.f, 20.f};
            level.Units.push_back(u);
        }
        if (unitOnHole) {
            LevelUnit u;
            u.Position = level.Hole.Position;
            level.Units.push_back(u);
        }
        engine = std::make_unique<sk::Engine>();
        engine->LoadSceneNow(MakeLevelScene(level));
        Step(1);
    }
    void TearDown() override { engine.reset(); }

    void Step(int frames) {
        for (int i = 0; i < frames; ++i) engine->Frame(1.f / 60.f);
    }
    // The added half rounds to the nearest frame: a product a hair under a whole number, such as
    // 17.9999 for 0.3 s, still gives 18 frames instead of being cut to 17.
    void Seconds(float s) { Step(static_cast<int>(s * 60.f + 0.5f)); }
    sk::Vec2 CentreOf(const char* name) {
        sk::GameObject* o = engine->scene().Find(name);
        // A missing object is reported by name and yields the zero point, so the helper never
        // reads through null. ASSERT_NE would not compile here, because it can only leave a
        // function that returns void.
        EXPECT_NE(o, nullptr) << name;
        return o ? o->GetComponent<sk::RectTransform>()->ScreenRect().Center() : sk::Vec2(0.f);
    }
    void Tap(sk::Vec2 px) {
        sk::Input::Get().FingerDown(0, px);
        // Frames pass between down and up so that the press and the lift are seen as separate
        // steps, and again after the lift so that its effects are in place when the caller checks
        // them.
        Step(2);
        sk::Input::Get().FingerUp(0, px);
        Step(2);
    }
    const std::string& MoneyLabel() { return MainCanvas::Instance->MoneyText->GetText(); }

    std::unique_ptr<sk::Engine> engine;
};

TEST_F(LevelFlowTest, MenuPurchasesByTapThenStartAndCollectUntilTheBanner) {
    Load(false);
    MainCanvas& canvas = *MainCanvas::Instance;
    GameController& gc = *GameController::Instance;
    EXPECT_EQ(MoneyLabel(), "154");

    // The key adds 1000: 154 becomes 1154, which is above a thousand and so is shown as 1.15K.
    sk::Input::Get().PressKey(sk::Key::O);
    Step(1);
    EXPECT_EQ(MoneyLabel(), "1.15K");

    // Time has to be bought first: until that purchase completes the tutorial, the size handler
    // refuses a click. The second time purchase costs 112, while size and speed still ask their
    // own first price of 100.
    Tap(CentreOf("TimeUpgradeBtn"));
    Tap(CentreOf("SizeUpgradeBtn"));
    Tap(CentreOf("SpeedUpgradeBtn"));
    Tap(CentreOf("TimeUpgradeBtn"));
    EXPECT_EQ(gc.TimeIncrementSystem->GetLevel(), 2);
    EXPECT_EQ(gc.SizeIncrementSystem->GetLevel(), 1);
    EXPECT_EQ(gc.SpeedIncrementSystem->GetLevel(), 1);
    EXPECT_EQ(MoneyLabel(), "742");  // 1154 - 100 - 100 - 100 - 112
    // The label counts from one, so level 2 reads LVL 3. The next price is 125.44, after 100 and
    // 112, and is shown with one decimal.
    EXPECT_EQ(canvas.TimeUpgradeBtn->LevelText->GetText(), "LVL 3");
    EXPECT_EQ(canvas.TimeUpgradeBtn->PriceText->GetText(), "125.4");
    EXPECT_EQ(sk::Settings::GetInt("UpgradeTutorialComplete"), 1);
    EXPECT_FALSE(canvas.UpgradeHandTutorialPanel->ActiveSelf());

    // A tap beside every control starts nothing: the start control is the only way in.
    Tap({10.f, 480.f});
    EXPECT_EQ(MainGameManager::Instance()->GameScreen(), EGameScreen::MENU);
    Tap(CentreOf("StartButton"));
    ASSERT_EQ(MainGameManager::Instance()->GameScreen(), EGameScreen::GAME);
    EXPECT_TRUE(canvas.m_GameplayUI->ActiveSelf());
    EXPECT_STREQ(MainCamera::Instance->GetFraming(), "Collecting");

    // The tap on the start control went down on the menu: its lift shows no joystick.
    JoystickPanel* joy = engine->scene().Find("JoystickPanel")->GetComponent<JoystickPanel>();
    EXPECT_FLOAT_EQ(joy->GetCanvasGroup()->Alpha(), 0.f);

    // The joystick appears under a finger that goes down during play and fades when it lifts.
    sk::Input::Get().FingerDown(1, {270.f, 300.f});
    Seconds(0.3f);
    EXPECT_FLOAT_EQ(joy->GetCanvasGroup()->Alpha(), 1.f);
    const sk::RectF joyRect = joy->GetComponent<sk::RectTransform>()->ScreenRect();
    // The finger is given in screen pixels while the panel is placed in canvas units, so comparing
    // screen rectangles also checks the conversion between the two.
    EXPECT_NEAR(joyRect.Center().x, 270.f, 0.5f);
    EXPECT_NEAR(joyRect.Center().y, 300.f, 0.5f);
    sk::Input::Get().FingerUp(1, {270.f, 300.f});
    Seconds(0.3f);
    EXPECT_FLOAT_EQ(joy->GetCanvasGroup()->Alpha(), 0.f);

    // 6 s plus 2 s per time level.
    const float total = PlayerController::Instance->GetStartingTime();
    EXPECT_FLOAT_EQ(total, 10.f);
    // At most about 0.63 s of the countdown has gone by: two waits of 0.3 s and the last frames of
    // the start tap. 8.7 s more ends near 9.3 s, short of the 10, and the further second below
    // passes it.
    Seconds(total - 0.8f - 0.5f);
    EXPECT_FALSE(canvas.TimeUpPanel->gameObject().ActiveSelf());
    Seconds(1.f);
    EXPECT_TRUE(canvas.TimeUpPanel->gameObject().ActiveSelf());
    EXPECT_FALSE(canvas.TimeUpgradeBtn->gameObject().ActiveSelf());
    EXPECT_STREQ(MainCamera::Instance->GetFraming(), "Fight");
}

TEST_F(LevelFlowTest, SwallowedUnitShowsTheGrowTextFillsTheRingAndPlaysItsSound) {
    Load(true);
    MainCanvas& canvas = *MainCanvas::Instance;
    bool sawText = false, sawSound = false;
    // Both signs are looked for after each single frame, for up to 3 s, because the grow text
    // removes itself within a fraction of a second and a longer step could miss it. The loop ends
    // early once both were seen, even in different frames.
    for (int i = 0; i < 180 && !(sawText && sawSound); ++i) {
        Step(1);
        sk::Transform& hud = canvas.m_GameplayUI->transform();
        for (sk::Transform* c : hud.Children())
            if (c->gameObject().Name() == "SizeTextPanel" &&
                c->gameObject().GetComponentInChildren<sk::Text>(true)->GetText() == "+0.1")
                sawText = true;
        for (sk::Transform* c : AudioManager::Instance->transform().Children())
            if (c->gameObject().Name() == "SFX_Swallow") sawSound = true;
    }
    EXPECT_TRUE(sawText);
    EXPECT_TRUE(sawSound);
    // The swallowed unit pays 10 on top of the starting 154.
    EXPECT_EQ(canvas.MoneyText->GetText(), "164");
    // The ring moves to its new share over about 0.3 s and overshoots on the way, so its value is
    // read only after it has settled. One unit fills an eighth.
    Seconds(0.4f);
    ProgressRing* ring = engine->scene().FindObjectOfType<ProgressRing>();
    ASSERT_NE(ring, nullptr);
    EXPECT_NEAR(ring->GetProgress(), 1.f / 8.f, 1e-4f);
}

}  // namespace
