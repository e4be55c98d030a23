/*
 * Checks when an upgrade button can be clicked, what it shows, and how it and the tutorial hand
 * move. The tutorial is already complete in these tests, so money and the track's own permission
 * decide alone. The usual path is to set the money, which makes each track refresh its button,
 * then to click and compare the track's level with the button's texts.
 */
#include "UiSceneFixture.h"
#include "game/flow/IncrementSystem.h"
#include "game/ui/Formats.h"
#include "game/ui/UpgradeButton.h"
#include "game/ui/UpgradeTutorialPanel.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Text.h"

namespace {

class UpgradeButtonTest : public UiSceneTest {
protected:
    void SetUp() override {
        UiSceneTest::SetUp();
        // Stored before Load, since the scene would otherwise start with size and speed held back
        // by the tutorial.
        sk::Settings::SetInt("UpgradeTutorialComplete", 1);
        Load();
    }
};

TEST_F(UpgradeButtonTest, EnabledOnlyWhileMoneyCoversThePriceAndTheTrackAllows) {
    struct Case {
        float money;
        bool upgradable;
        bool enabled;
    };
    // 100 covers a price of 100 exactly. 99.5 does not, although rounded to a whole number it
    // would read as 100: the real amount is compared and not the text.
    const Case cases[] = {
        {100.f, true, true}, {99.5f, true, false}, {1000.f, false, false}, {1000.f, true, true}};
    UpgradeButton* b = canvas().SizeUpgradeBtn;
    for (const Case& c : cases) {
        gc().SizeIncrementSystem->SetIsUpgradable(c.upgradable);
        // Comes after the permission is set, so that the refresh it causes sees both values of the
        // case.
        SetMoney(c.money);
        EXPECT_EQ(Clickable(b), c.enabled) << c.money << " " << c.upgradable;
        EXPECT_FLOAT_EQ(Factor(b), c.enabled ? 0.f : 1.f) << c.money;
        EXPECT_EQ(b->LevelText->GetText(), "LVL 1");
        EXPECT_EQ(b->PriceText->GetText(), "100.0");
    }
    SetMoney(99.5f);
    // A disabled button returns false and runs no handler, so no level is bought.
    EXPECT_FALSE(b->GetButtonComp()->Click());
    EXPECT_EQ(gc().SizeIncrementSystem->GetLevel(), 0);
}

TEST_F(UpgradeButtonTest, ForcedOnStaysOnUntilTheNextRefresh) {
    SetMoney(50.f);
    UpgradeButton* b = canvas().SpeedUpgradeBtn;
    b->SetButtonState(true);
    EXPECT_TRUE(Clickable(b));
    // The same amount again: the refresh works the state out anew, and 50 does not cover 100, so
    // the forced state is lost.
    SetMoney(50.f);
    EXPECT_FALSE(Clickable(b));
}

TEST_F(UpgradeButtonTest, PurchaseDownToZeroDisablesEveryButton) {
    SetMoney(100.f);
    ASSERT_TRUE(canvas().TimeUpgradeBtn->GetButtonComp()->Click());
    EXPECT_FLOAT_EQ(gc().MoneyTotalIncome, 0.f);
    for (UpgradeButton* b : {canvas().TimeUpgradeBtn, canvas().SizeUpgradeBtn, canvas().SpeedUpgradeBtn})
        EXPECT_FALSE(Clickable(b)) << b->gameObject().Name();
    EXPECT_EQ(canvas().TimeUpgradeBtn->PriceText->GetText(), "112.0");
    EXPECT_EQ(canvas().MoneyText->GetText(), "0");
}

TEST_F(UpgradeButtonTest, BumpGrowsThenSettlesAtOne) {
    sk::Transform& t = canvas().TimeUpgradeBtn->transform();
    // Starting below one shows that the bump goes to fixed scales: the peak is 1.12 and not 0.9 x
    // 1.12, and it ends at exactly one.
    t.SetLocalScale(sk::Vec3(0.9f));
    canvas().TimeUpgradeBtn->BumpAnim();
    Seconds(0.1f);
    EXPECT_NEAR(t.LocalScale().x, 1.12f, 1e-4f);
    Seconds(0.15f);
    EXPECT_EQ(t.LocalScale(), sk::Vec3(1.f));
}

// The hand pulses from its first frame on, out to 1.15 and back in 0.6 s each way, for good; a
// panel without a hand starts nothing and fails nowhere.
TEST_F(UpgradeButtonTest, TutorialPanelPulsesItsHandAndNothingWithoutOne) {
    // The scene may have tweens of its own, so the checks below compare with this count and not
    // with zero.
    const size_t tweensBefore = engine->Tweens().AliveCount();
    auto& empty = scene().CreateObject("EmptyTutorial");
    empty.AddComponent<UpgradeTutorialPanel>();
    Frames(2);
    EXPECT_EQ(engine->Tweens().AliveCount(), tweensBefore);
    EXPECT_EQ(empty.transform().LocalScale(), sk::Vec3(1.f));

    auto& panel = scene().CreateObject("Tutorial");
    auto& hand = scene().CreateObject("Hand", &panel.transform());
    panel.AddComponent<UpgradeTutorialPanel>().HandImageTrans = &hand.transform();
    Frames(1);  // the first frame starts the pulse
    EXPECT_EQ(engine->Tweens().AliveCount(), tweensBefore + 1);
    // Out after 0.6 s, back after 1.2 s and out again after 1.8 s: the third step proves that the
    // pulse repeats. The tolerance leaves room for a frame more or less.
    Seconds(UpgradeTutorialPanel::kPulseDuration);
    EXPECT_NEAR(hand.transform().LocalScale().x, UpgradeTutorialPanel::kPulseScale, 0.02f);
    Seconds(UpgradeTutorialPanel::kPulseDuration);
    EXPECT_NEAR(hand.transform().LocalScale().x, 1.f, 0.02f);
    Seconds(UpgradeTutorialPanel::kPulseDuration);
    EXPECT_NEAR(hand.transform().LocalScale().x, UpgradeTutorialPanel::kPulseScale, 0.02f);
    EXPECT_EQ(empty.transform().LocalScale(), sk::Vec3(1.f));
}

// maxLevel limits nothing: a track set with one, bought past it through its button and with a
// stored level above it, keeps showing its price and stays on sale while the money covers it.
TEST_F(UpgradeButtonTest, MaxLevelLimitsNoPurchase) {
    level.SizeTrack.MaxLevel = 2;
    // SetUp has already loaded a scene with the default track, so the new limit counts only after
    // loading again.
    Load();
    UpgradeButton* b = canvas().SizeUpgradeBtn;
    IncrementSystem& track = *gc().SizeIncrementSystem;
    for (int bought = 0; bought < 4; ++bought) {
        // Refilled before each purchase so that the rising price never stops one; only a level
        // limit could.
        SetMoney(10000.f);
        ASSERT_TRUE(b->GetButtonComp()->Click()) << bought;
    }
    EXPECT_EQ(track.GetLevel(), 4);
    SetMoney(10000.f);
    EXPECT_EQ(b->PriceText->GetText(), Formats::PriceText(track.GetPrice()));
    EXPECT_EQ(b->LevelText->GetText(), "LVL 5");
    EXPECT_TRUE(Clickable(b));
    gc().UpgradeSize();
    EXPECT_EQ(track.GetLevel(), 5);
    // track and b belong to the scene that the next Load replaces. The key is read while they
    // still exist, and the checks after it fetch the track and the button again.
    sk::Settings::SetInt(track.LevelKey(), 9);
    Load();
    SetMoney(10000.f);
    EXPECT_EQ(gc().SizeIncrementSystem->GetLevel(), 9);
    EXPECT_NE(canvas().SizeUpgradeBtn->PriceText->GetText(), "MAX");
    EXPECT_TRUE(Clickable(canvas().SizeUpgradeBtn));
}

}  // namespace
