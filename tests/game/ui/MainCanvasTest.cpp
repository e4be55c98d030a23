/*
 * Checks the canvas of a loaded level scene: the menu and its upgrade buttons, the tutorial, the
 * end screens, the time-up banner and the floating texts. A test first changes the level or the
 * stored settings if it needs to, then calls Load, and then clicks button components or calls
 * canvas methods directly; only the tutorial hand test goes through finger input. Timed effects
 * are checked by stepping to just before and just after the moment they should change.
 */
#include <algorithm>
#include <string>

#include "UiSceneFixture.h"
#include "content/prefabs/CanvasPrefab.h"
#include "game/ui/JoystickPanel.h"
#include "game/ui/MainCanvas.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/input/Input.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace {

TEST_F(UiSceneTest, FirstFrameShowsMenuBindsButtonsAndSendsLevelStart) {
    // Scene indices count from zero while the event's name counts from one, so index 2 is reported
    // as LEVEL 3.
    level.SceneIndex = 2;
    Load();
    EXPECT_TRUE(canvas().m_MenuUI->ActiveSelf());
    EXPECT_FALSE(canvas().m_GameplayUI->ActiveSelf());
    EXPECT_FALSE(canvas().m_GameOverUI->ActiveSelf());
    EXPECT_FALSE(canvas().m_GameWinUI->ActiveSelf());
    EXPECT_FALSE(canvas().TimeUpPanel->gameObject().ActiveSelf());
    EXPECT_FALSE(scene().FindIncludingInactive("BossHealthBar")->ActiveSelf());
    EXPECT_EQ(canvas().MoneyText->GetText(), "154");
    EXPECT_EQ(canvas().TimeUpgradeBtn->LevelText->GetText(), "LVL 1");
    EXPECT_EQ(canvas().TimeUpgradeBtn->PriceText->GetText(), "100.0");
    // The test must stop here if nothing was sent, since front() on an empty list is undefined.
    ASSERT_FALSE(sk::Analytics::Events().empty());
    EXPECT_EQ(sk::Analytics::Events().front().Name, "LEVEL 3");
    EXPECT_EQ(sk::Analytics::Events().front().Status, sk::ProgressionStatus::Start);
    // The controls scripts tap by name are there.
    for (const char* name : {"StartButton", "TryAgainButton", "NextLevelButton", "TimeUpgradeBtn",
                             "SizeUpgradeBtn", "SpeedUpgradeBtn", "JoystickPanel", "UpgradeHandTutorialPanel",
                             "MoneyText", "m_LevelNumText", "TimeUpPanel"})
        EXPECT_NE(scene().FindIncludingInactive(name), nullptr) << name;
}

// Before the first time purchase size and speed are held back twice: their buttons start switched
// off, and the size handler itself refuses. Both are checked, because a change of money can switch
// the button on again.
TEST_F(UiSceneTest, TutorialGatesSizeAndSpeedUntilTheFirstTimePurchase) {
    Load();
    EXPECT_TRUE(canvas().UpgradeHandTutorialPanel->ActiveSelf());
    EXPECT_FALSE(canvas().SizeUpgradeBtn->GetButtonState());
    EXPECT_FALSE(canvas().SpeedUpgradeBtn->GetButtonState());
    EXPECT_TRUE(canvas().TimeUpgradeBtn->GetButtonState());

    // A money change refreshes the buttons, but the size handler still refuses before the tutorial.
    SetMoney(1000.f);
    // The click is delivered, so Click returns true, yet neither the level nor the money moves:
    // the refusal comes from the handler and not from the button.
    ASSERT_TRUE(canvas().SizeUpgradeBtn->GetButtonComp()->Click());
    EXPECT_EQ(gc().SizeIncrementSystem->GetLevel(), 0);
    EXPECT_FLOAT_EQ(gc().MoneyTotalIncome, 1000.f);

    // This takes 100 of the 1000 and raises only the time price, to 112. Size still costs its own
    // 100 afterwards, which leaves 800.
    ASSERT_TRUE(canvas().TimeUpgradeBtn->GetButtonComp()->Click());
    EXPECT_EQ(gc().TimeIncrementSystem->GetLevel(), 1);
    EXPECT_FLOAT_EQ(gc().MoneyTotalIncome, 900.f);
    EXPECT_EQ(sk::Settings::GetInt("UpgradeTutorialComplete"), 1);
    EXPECT_FALSE(canvas().UpgradeHandTutorialPanel->ActiveSelf());
    EXPECT_EQ(canvas().TimeUpgradeBtn->LevelText->GetText(), "LVL 2");
    EXPECT_EQ(canvas().TimeUpgradeBtn->PriceText->GetText(), "112.0");

    ASSERT_TRUE(canvas().SizeUpgradeBtn->GetButtonComp()->Click());
    EXPECT_EQ(gc().SizeIncrementSystem->GetLevel(), 1);
    EXPECT_FLOAT_EQ(gc().MoneyTotalIncome, 800.f);
}

TEST_F(UiSceneTest, TutorialCompletionDoesNotUnlockButtonsTheMoneyDoesNotCover) {
    Load();
    // Exactly the price of one purchase: it is enough to buy, and leaves nothing for the buttons
    // that the finished tutorial would otherwise open.
    SetMoney(100.f);
    ASSERT_TRUE(canvas().TimeUpgradeBtn->GetButtonComp()->Click());  // money 0, tutorial done
    EXPECT_FLOAT_EQ(gc().MoneyTotalIncome, 0.f);
    EXPECT_FALSE(Clickable(canvas().SizeUpgradeBtn));
    EXPECT_FALSE(Clickable(canvas().SpeedUpgradeBtn));
    EXPECT_FALSE(Clickable(canvas().TimeUpgradeBtn));
}

TEST_F(UiSceneTest, CompletedTutorialLeavesHandHiddenAndButtonsOn) {
    // The flag has to be stored before Load, because the first frame already decides whether the
    // hand is shown.
    sk::Settings::SetInt("UpgradeTutorialComplete", 1);
    Load();
    EXPECT_FALSE(canvas().UpgradeHandTutorialPanel->ActiveSelf());
    EXPECT_TRUE(canvas().SizeUpgradeBtn->GetButtonState());
    EXPECT_TRUE(canvas().SpeedUpgradeBtn->GetButtonState());
}

TEST_F(UiSceneTest, StartButtonStartsTheLevelAndOpensGameplay) {
    Load();
    ASSERT_TRUE(scene().Find("StartButton")->GetComponent<sk::Button>()->Click());
    EXPECT_EQ(MainGameManager::Instance()->GameScreen(), EGameScreen::GAME);
    EXPECT_FALSE(canvas().m_MenuUI->ActiveSelf());
    EXPECT_TRUE(canvas().m_GameplayUI->ActiveSelf());
}

TEST_F(UiSceneTest, EndScreensOpenAfterTheirDelayWithTheirEvent) {
    // Each pass loads a new scene, so the screen opened for the loss cannot still be open when the
    // win is checked.
    for (bool win : {false, true}) {
        Load();
        canvas().StartGame();
        canvas().StartSequence(win ? canvas().Enum_OpenGameWinUI() : canvas().Enum_OpenGameOverUI());
        // Neither screen may be open at 1.4 s and the right one must be at 1.6 s, which brackets
        // the delay without depending on a single frame.
        Seconds(1.4f);
        EXPECT_FALSE(canvas().m_GameOverUI->ActiveSelf()) << win;
        EXPECT_FALSE(canvas().m_GameWinUI->ActiveSelf()) << win;
        Seconds(0.2f);
        EXPECT_EQ(canvas().m_GameOverUI->ActiveSelf(), !win);
        EXPECT_EQ(canvas().m_GameWinUI->ActiveSelf(), win);
        EXPECT_FALSE(canvas().m_GameplayUI->ActiveSelf()) << win;
        // The level's start event was sent earlier, so the result is looked for at the end of the
        // list.
        EXPECT_EQ(sk::Analytics::Events().back().Name, "Level_1");
        EXPECT_EQ(sk::Analytics::Events().back().Status,
                  win ? sk::ProgressionStatus::Complete : sk::ProgressionStatus::Fail);
    }
}

// The win screen says, before the next level, that its upgrades start again: a line between
// the title and the button, large enough to read on a small phone (360 x 640 pixels).
TEST_F(UiSceneTest, WinScreenSaysUpgradesResetEachLevel) {
    sk::Screen::SetSize(360, 640);
    // The destructor puts the usual size back even when an ASSERT leaves the test early; otherwise
    // the small screen would stay set for whatever runs next.
    struct Restore {
        ~Restore() { sk::Screen::SetSize(540, 960); }
    } restore;
    Load();
    canvas().StartGame();
    canvas().StartSequence(canvas().Enum_OpenGameWinUI());
    Seconds(1.6f);
    ASSERT_TRUE(canvas().m_GameWinUI->ActiveSelf());
    sk::GameObject* line = scene().Find("UpgradesResetText");
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->ActiveInHierarchy());
    EXPECT_EQ(line->transform().Parent(), &canvas().m_GameWinUI->transform());
    const auto* text = line->GetComponent<sk::Text>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), prefabs::kUpgradesResetText);
    const float scale = canvas().GetComponent<sk::Canvas>()->ScaleFactor();
    // The font size is in canvas units, and the scale factor turns it into pixels: at a factor of
    // 1/3 a size of 48 would just reach 16.
    EXPECT_GE(text->FontSize * scale, 16.f) << "pixels high";
    const sk::RectF r = line->GetComponent<sk::RectTransform>()->ScreenRect();
    const sk::RectF title = scene().Find("m_GameWinUITitle")->GetComponent<sk::RectTransform>()->ScreenRect();
    const sk::RectF button = scene().Find("NextLevelButton")->GetComponent<sk::RectTransform>()->ScreenRect();
    EXPECT_GE(r.x, 0.f);
    EXPECT_LE(r.x + r.width, 360.f);
    // Screen y grows upwards, so y is a rectangle's bottom edge and y + height its top. The line's
    // top must not pass the title's bottom, nor its bottom go under the button's top; the small
    // tolerance lets edges touch.
    EXPECT_LE(r.y + r.height, title.y + 1e-3f) << "below the title";
    EXPECT_GE(r.y, button.y + button.height - 1e-3f) << "above the button";
}

TEST_F(UiSceneTest, BonusLevelIsWonWhenTheBannerHasFolded) {
    level.IsBonusLevel = true;
    Load();
    EXPECT_FALSE(scene().FindIncludingInactive("UpgradeButtons")->ActiveSelf());
    canvas().StartGame();
    // Read before the win so that the check below asks for one more than this, whatever number the
    // settings held.
    const int levelNum = sk::Settings::GetInt("LevelNum");
    gc().OnCollectingTimeOut();
    EXPECT_TRUE(canvas().TimeUpPanel->gameObject().ActiveSelf());
    // The banner is active at once but flat: it unfolds by its y scale from 0 to 1, stays open,
    // and folds back to 0. The win must wait for the end of that fold.
    EXPECT_FLOAT_EQ(canvas().TimeUpPanel->transform().LocalScale().y, 0.f);
    Seconds(0.35f);
    EXPECT_NEAR(canvas().TimeUpPanel->transform().LocalScale().y, 1.f, 1e-5f);
    Seconds(2.2f);  // 2.55 s: still folding
    EXPECT_EQ(MainGameManager::Instance()->GameScreen(), EGameScreen::GAME);
    Seconds(0.1f);  // 2.65 s
    EXPECT_EQ(MainGameManager::Instance()->GameScreen(), EGameScreen::OVER);
    EXPECT_TRUE(MainGameManager::Instance()->GameWin());
    EXPECT_EQ(sk::Settings::GetInt("LevelNum"), levelNum + 1);
    EXPECT_FLOAT_EQ(canvas().TimeUpPanel->transform().LocalScale().y, 0.f);
}

TEST_F(UiSceneTest, NormalLevelBannerWinsNothing) {
    Load();
    canvas().StartGame();
    canvas().ShowTimeUpPanel();
    // Well past the 2.65 s by which a bonus level has been won, so a win that is merely late would
    // not slip through.
    Seconds(3.f);
    EXPECT_EQ(MainGameManager::Instance()->GameScreen(), EGameScreen::GAME);
}

TEST_F(UiSceneTest, GrowTextRisesFadesAndGoesAway) {
    Load();
    canvas().StartGame();
    canvas().ShowSizeGrowText(1.f / 3.f, {0.f, 0.f, 0.f});
    sk::Transform& hud = canvas().m_GameplayUI->transform();
    // A new copy is added as the last child of the gameplay UI, so it is picked by position; the
    // name check below confirms that it is the right one.
    sk::GameObject& copy = hud.GetChild(hud.ChildCount() - 1)->gameObject();
    ASSERT_EQ(copy.Name(), "SizeTextPanel");
    EXPECT_EQ(copy.GetComponentInChildren<sk::Text>()->GetText(), "+0.3");
    const sk::Vec2 start = copy.GetComponent<sk::RectTransform>()->AnchoredPosition();
    // The rig looks at the origin from in front: the point lands inside the canvas.
    EXPECT_GT(start.x, 0.f);
    EXPECT_GT(start.y, 0.f);
    // The copy destroys itself when its fade ends, which would leave the plain reference dangling.
    // The Ref turns false instead, so it can be tested after that.
    sk::Ref<sk::GameObject> ref(copy);
    Seconds(0.2f);
    ASSERT_TRUE(ref);
    EXPECT_GT(ref->GetComponent<sk::RectTransform>()->AnchoredPosition().y, start.y + 40.f);
    EXPECT_LT(ref->GetComponent<sk::CanvasGroup>()->Alpha(), 0.6f);
    Seconds(0.1f);
    EXPECT_FALSE(ref);
}

TEST_F(UiSceneTest, SizeUpTextHoldsThenFadesAndGoesAway) {
    Load();
    canvas().StartGame();
    canvas().ShowSizeUpText({0.f, 0.f, 0.f});
    sk::Transform& hud = canvas().m_GameplayUI->transform();
    sk::Ref<sk::GameObject> ref(hud.GetChild(hud.ChildCount() - 1)->gameObject());
    ASSERT_EQ(ref->Name(), "SizeUpTextPanel");
    Seconds(0.8f);  // risen, waiting out the 0.6 s before the fade
    ASSERT_TRUE(ref);
    EXPECT_FLOAT_EQ(ref->GetComponent<sk::CanvasGroup>()->Alpha(), 1.f);
    // 1.15 s in all: the rise, the wait and the fade are over, and the copy has been destroyed.
    Seconds(0.35f);
    EXPECT_FALSE(ref);
}

TEST_F(UiSceneTest, HideUpgradeButtonsKeepsTheGroup) {
    Load();
    // Only the single buttons are switched off. Their parent stays active, unlike on a bonus
    // level, where the whole group starts hidden.
    canvas().HideUpgradeButtons();
    EXPECT_FALSE(canvas().TimeUpgradeBtn->gameObject().ActiveSelf());
    EXPECT_FALSE(canvas().SpeedUpgradeBtn->gameObject().ActiveSelf());
    EXPECT_TRUE(scene().Find("UpgradeButtons")->ActiveSelf());
}

}  // namespace

namespace {

// The hand is drawn over the button, so the tap is sent as finger input: calling Click on the
// button would pass even if the hand caught the touch.
TEST_F(UiSceneTest, TapOnTheTutorialHandReachesTheTimeButtonUnderIt) {
    Load();
    sk::GameObject* hand = scene().Find("HandImage");
    ASSERT_NE(hand, nullptr);
    // A point of the hand that lies over the time button.
    const sk::RectF handRect = hand->GetComponent<sk::RectTransform>()->ScreenRect();
    const sk::RectF button = canvas().TimeUpgradeBtn->GetComponent<sk::RectTransform>()->ScreenRect();
    // The larger left edge and the smaller top edge give the upper left corner of the overlap, and
    // 5 pixels inwards avoids its border. With left edges at 100 and 120, x is 125.
    const sk::Vec2 p{std::max(handRect.x, button.x) + 5.f,
                     std::min(handRect.y + handRect.height, button.y + button.height) - 5.f};
    ASSERT_TRUE(handRect.Contains(p) && button.Contains(p));
    auto& input = sk::Input::Get();
    input.FingerDown(0, p);
    Frames(1);
    input.FingerUp(0, p);
    Frames(2);
    EXPECT_EQ(gc().TimeIncrementSystem->GetLevel(), 1);
}

}  // namespace

namespace {

TEST_F(UiSceneTest, ScorePanelCopyShowsItsValueAndStays) {
    Load();
    // The count before the call is also the index of the copy, since it is added at the end.
    const size_t children = canvas().transform().ChildCount();
    canvas().DisplayScorePanel(25);
    ASSERT_EQ(canvas().transform().ChildCount(), children + 1);
    sk::GameObject& copy = canvas().transform().GetChild(children)->gameObject();
    EXPECT_EQ(copy.GetComponentInChildren<sk::Text>()->GetText(), "+25$");
    EXPECT_EQ(copy.GetComponent<sk::RectTransform>()->Size(), sk::Vec2(200.f, 100.f));
    // Unlike the grow and size-up texts, this copy does not remove itself.
    Seconds(2.f);
    EXPECT_EQ(canvas().transform().ChildCount(), children + 1);
}

}  // namespace
