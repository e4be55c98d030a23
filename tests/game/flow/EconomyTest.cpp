/*
 * Plays the money, upgrade and countdown rules through real levels started from the flow fixture.
 * Values reach a level by way of sk::Settings: a test writes them before Start, the controller and
 * its upgrade tracks read them, and purchases write money, price and level back. The later tests
 * end the collecting phase, by a direct call or by letting the clock run out, and follow the hole,
 * camera and game screen from there. Because the store outlives a level, tests that loop over
 * cases clear it before each one.
 */
#include <limits>

#include "game/camera/MainCamera.h"
#include "game/hole/HoleTimeCounter.h"
#include "platform/core/GameObject.h"
#include "tests/game/flow/FlowTestScene.h"

using namespace flowtest;

namespace {
float StoredMoney() {
    // The default of -1 tells a missing entry from a stored 0.
    return sk::Settings::GetFloat("MoneyTotalIncome", -1.f);
}
}  // namespace

TEST_F(FlowTest, FirstRunStartsWith154AndStoresNothingUntilMoneyChanges) {
    Start(MakeLevel("L1"));
    Frames(2);
    EXPECT_FLOAT_EQ(controller().MoneyTotalIncome, 154.f);
    // The starting 154 exists only in memory; the key appears with the first change.
    EXPECT_FALSE(sk::Settings::HasKey("MoneyTotalIncome"));
    // This key adds 1000, taking 154 to 1154, and the new total is stored at once.
    PressKey(sk::Key::O);
    EXPECT_FLOAT_EQ(controller().MoneyTotalIncome, 1154.f);
    EXPECT_FLOAT_EQ(StoredMoney(), 1154.f);
}

TEST_F(FlowTest, PurchaseTakesTheShownPriceAndNeverLeavesNegativeMoney) {
    struct Case {
        float money;
        int purchases;
        float moneyAfter;
        float priceAfter;
    };
    // 100 -> 0 (exact); 300 -> 200 -> 88 (the second purchase costs 112); 50 -> 0 (short).
    const Case cases[] = {
        {100.f, 1, 0.f, 112.f}, {300.f, 1, 200.f, 112.f}, {300.f, 2, 88.f, 125.44f}, {50.f, 1, 0.f, 112.f}};
    for (const Case& c : cases) {
        // Clears the prices and levels left by the previous case; the money is then stored before
        // Start so that the level begins with it.
        sk::Settings::DeleteAll();
        sk::Settings::SetFloat("MoneyTotalIncome", c.money);
        Start(MakeLevel("L1"));
        Frames(1);
        // With 50 against a price of 100 the purchase still goes through: money stops at 0 and the
        // level rises to 1.
        for (int i = 0; i < c.purchases; ++i) controller().UpgradeSize();
        SCOPED_TRACE(testing::Message() << "money " << c.money << ", purchases " << c.purchases);
        EXPECT_NEAR(controller().MoneyTotalIncome, c.moneyAfter, 1e-3f);
        EXPECT_NEAR(StoredMoney(), c.moneyAfter, 1e-3f);
        // Each purchase raises the price by 12 percent: 100, then 112, then 125.44.
        EXPECT_NEAR(controller().SizeIncrementSystem->GetPrice(), c.priceAfter, 1e-3f);
        EXPECT_EQ(controller().SizeIncrementSystem->GetLevel(), c.purchases);
    }
}

TEST_F(FlowTest, TrackPriceGrowsPersistsAcrossReloadAndResets) {
    Start(MakeLevel("L1"));
    Frames(1);
    IncrementSystem* track = controller().TimeIncrementSystem;
    // The object's name forms the storage keys, so it must be the same after a reload for the
    // values to be found again.
    const std::string name = track->gameObject().Name();
    int notified = 0;
    track->OnChangedCallback.Add([&] { ++notified; });
    track->Upgrade();
    EXPECT_EQ(notified, 1);
    EXPECT_FLOAT_EQ(sk::Settings::GetFloat("Price_" + name), 112.f);
    EXPECT_EQ(sk::Settings::GetInt("Level_" + name), 1);
    track->Upgrade();

    // Restarting rebuilds the level, so the track pointer has to be fetched again; level and price
    // come back from the store.
    manager().RestartGame();
    Frames(1);
    track = controller().TimeIncrementSystem;
    EXPECT_EQ(track->GetLevel(), 2);
    EXPECT_NEAR(track->GetPrice(), 125.44f, 1e-4f);
    // Brings the stored level to 3, the value the store must still hold after the reset below.
    track->Upgrade();

    int afterReset = 0;
    // Added after the last upgrade, so the counter sees nothing but the reset.
    track->OnChangedCallback.Add([&] { ++afterReset; });
    controller().ResetUpgrades();
    EXPECT_EQ(afterReset, 0);  // no notification from a reset
    // The reset is in memory; the store keeps what was paid for until the win stores it.
    const std::vector<IncrementSystem*> all = {controller().TimeIncrementSystem,
                                               controller().SizeIncrementSystem,
                                               controller().SpeedIncrementSystem};
    for (IncrementSystem* t : all) {
        EXPECT_EQ(t->GetLevel(), 0);
        EXPECT_FLOAT_EQ(t->GetPrice(), t->Price);
    }
    EXPECT_EQ(sk::Settings::GetInt("Level_" + name, -1), 3);
    // The size track was never bought, so a missing key shows that the reset itself writes
    // nothing.
    EXPECT_FALSE(sk::Settings::HasKey("Level_" + controller().SizeIncrementSystem->gameObject().Name()));
    // After a reset the win stores all three tracks, including the two that had no entry before.
    manager().SetPlayerWin();
    for (IncrementSystem* t : all) {
        EXPECT_EQ(sk::Settings::GetInt("Level_" + t->gameObject().Name(), -1), 0);
        EXPECT_FLOAT_EQ(sk::Settings::GetFloat("Price_" + t->gameObject().Name(), -1.f), t->Price);
    }
}

// A win without a reset before it (a bonus level) writes no track.
TEST_F(FlowTest, WinWithoutAResetStoresNoTrack) {
    Start(MakeLevel("L1"));
    Frames(1);
    controller().AddMoney(1000.f);
    controller().UpgradeTime();
    // Only the time track has been bought, so a win that stored the tracks would add entries for
    // the other two.
    auto before = sk::Settings::Entries();
    manager().SetPlayerWin();
    auto after = sk::Settings::Entries();
    for (auto* entries : {&before, &after}) {
        // The win may change the level progress, so those two keys are left out of the comparison.
        entries->erase("LevelNum");
        entries->erase("LevelIndex");
    }
    EXPECT_EQ(after, before);
}

TEST_F(FlowTest, TrackIgnoresBrokenStoredValuesAndSafeLevelIsCapped) {
    LevelFile level = MakeLevel("L1");
    sk::Settings::SetFloat("Price_" + level.TimeTrack.ObjectName, -5.f);
    sk::Settings::SetInt("Level_" + level.TimeTrack.ObjectName, -2);
    Start(level);
    IncrementSystem* track = controller().TimeIncrementSystem;
    // A negative stored price or level is not taken over: the track falls back to its base price
    // and level 0.
    EXPECT_FLOAT_EQ(track->GetPrice(), track->Price);
    EXPECT_EQ(track->GetLevel(), 0);
    EXPECT_EQ(track->GetSafeLevel(), -1);  // MaxLevel -1
    // The limit affects only GetSafeLevel: after seven upgrades it reports 5, while GetLevel goes
    // on to 8 with the next one.
    track->MaxLevel = 5;
    for (int i = 0; i < 7; ++i) track->Upgrade();
    EXPECT_EQ(track->GetSafeLevel(), 5);
    track->Upgrade();
    EXPECT_EQ(track->GetLevel(), 8);

    // A stored level at the top of the range stays there instead of wrapping negative.
    sk::Settings::SetInt("Level_" + level.TimeTrack.ObjectName, std::numeric_limits<int>::max());
    Start(level);
    controller().TimeIncrementSystem->Upgrade();
    EXPECT_EQ(controller().TimeIncrementSystem->GetLevel(), std::numeric_limits<int>::max());
}

TEST_F(FlowTest, UnusedControllerOperations) {
    Start(MakeLevel("L1"));
    EXPECT_FLOAT_EQ(controller().GetCalculatedIncome(), 3.2f);
    controller().SizeIncrementSystem->Upgrade();
    // One size level adds 0.3 to the income: 3.2 becomes 3.5.
    EXPECT_FLOAT_EQ(controller().GetCalculatedIncome(), 3.5f);
    controller().AddMainGameSpeed(10.f);
    // The speed is kept between 1 and 4, so adding 10 stops at 4 and setting 0 gives 1.
    EXPECT_FLOAT_EQ(controller().GetMainGameSpeed(), 4.f);
    controller().SetMainGameSpeed(0.f);
    EXPECT_FLOAT_EQ(controller().GetMainGameSpeed(), 1.f);
    controller().OnTapSpeed();
    EXPECT_TRUE(controller().GetTapSpeedActivated());
    EXPECT_FLOAT_EQ(controller().GetTapGameSpeed(), 2.7f);
    EXPECT_FALSE(controller().GetIsTutorialFinished());
    controller().OnTutorialComplete();
    EXPECT_EQ(sk::Settings::GetInt("IsTutorialFinished"), 1);
    EXPECT_TRUE(controller().GetIsTutorialFinished());
    // Having exactly the price is enough: 154 covers 154 but not 155.
    EXPECT_TRUE(controller().IsMoneyEnought(154));
    EXPECT_FALSE(controller().IsMoneyEnought(155));
}

TEST_F(FlowTest, NormalTimeOutMovesTheCameraAtOnceAndTheHoleAfterOneAndAHalfSeconds) {
    Start(MakeLevel("L1"));
    Frames(1);
    // A finger still dragging when collecting ends does not move the hole any further.
    StartAndDrag({100.f, 0.f});
    Frames(3);
    controller().OnCollectingTimeOut();
    Frames(1);
    // Taken one frame after the time-out, so any movement from the drag before it is already
    // included.
    const sk::Vec3 start = hole().transform().Position();
    EXPECT_FALSE(controller().GetIsCollectingSoldiers());
    EXPECT_STREQ(MainCamera::Instance->GetFraming(), "Fight");
    EXPECT_FALSE(hole().GetHoleTimerCounter()->gameObject().ActiveSelf());

    // Just short of the 1.5 s wait, so the hole must not have moved; the next 0.2 s carries it
    // past that point.
    Seconds(1.45f);
    EXPECT_NEAR(glm::distance(hole().transform().Position(), start), 0.f, 1e-4f);
    Seconds(0.2f);
    EXPECT_GT(glm::distance(hole().transform().Position(), start), 0.01f);
    EXPECT_EQ(CountLog("Soliders count = "), 0);
    // About 3 s after the time-out the glide is over: x and z are at the fight position, the
    // height is unchanged, and the count is logged once, on arrival.
    Seconds(1.4f);
    const sk::Vec3 p = hole().transform().Position();
    EXPECT_FLOAT_EQ(p.x, 0.f);
    EXPECT_FLOAT_EQ(p.y, start.y);
    EXPECT_FLOAT_EQ(p.z, -30.f);
    EXPECT_EQ(CountLog("Soliders count = 0"), 1);
}

TEST_F(FlowTest, BonusTimeOutHasNoFightAndIsWonByTheBanner) {
    LevelFile level = MakeLevel("Bonus");
    level.IsBonusLevel = true;
    Start(level);
    Frames(1);
    manager().StartGame();
    Frames(1);
    const sk::Vec3 start = hole().transform().Position();
    const std::string framing = MainCamera::Instance->GetFraming();
    controller().OnCollectingTimeOut();
    EXPECT_FALSE(hole().GetHoleTimerCounter()->gameObject().ActiveSelf());
    // The banner still holds the game screen at 2 s; the win follows before 3 s.
    Seconds(2.0f);
    EXPECT_EQ(manager().GameScreen(), EGameScreen::GAME);
    Seconds(1.0f);
    EXPECT_EQ(manager().GameScreen(), EGameScreen::OVER);
    EXPECT_TRUE(manager().GameWin());
    // 5 s in all, longer than a normal level needs to move the hole, so an unchanged position is
    // not just a late start.
    Seconds(2.0f);
    EXPECT_EQ(hole().transform().Position(), start);
    EXPECT_EQ(MainCamera::Instance->GetFraming(), framing);
    EXPECT_EQ(CountLog("Soliders count = "), 0);
}

TEST_F(FlowTest, CountdownEndsCollectingOnceAtTheTimeOfTheTimeLevel) {
    struct Case {
        int timeLevel;
        float seconds;
    };
    // Each time level adds 2 s to a base of 6: level 3 gives 6 + 3 * 2 = 12.
    for (const Case c : {Case{0, 6.f}, Case{3, 12.f}}) {
        SCOPED_TRACE(c.timeLevel);
        sk::Settings::DeleteAll();
        LevelFile level = MakeLevel("L1");
        sk::Settings::SetInt("Level_" + level.TimeTrack.ObjectName, c.timeLevel);
        Start(level);
        Frames(1);
        EXPECT_FLOAT_EQ(hole().GetStartingTime(), c.seconds);
        EXPECT_FLOAT_EQ(hole().GetCurrentTime(), c.seconds);
        Seconds(1.f);  // frozen on the menu
        EXPECT_FLOAT_EQ(hole().GetCurrentTime(), c.seconds);
        manager().StartGame();
        // Stops 0.1 s before the end, so the next 0.15 s crosses zero and shows that the clock
        // stays at 0 instead of going negative.
        Seconds(c.seconds - 0.1f);
        EXPECT_TRUE(controller().GetIsCollectingSoldiers());
        EXPECT_NEAR(hole().GetCurrentTime(), 0.1f, 0.02f);
        Seconds(0.15f);
        EXPECT_FALSE(controller().GetIsCollectingSoldiers());
        EXPECT_FLOAT_EQ(hole().GetCurrentTime(), 0.f);
        // Long enough for the wait and the glide to the fight, so a second end of collecting would
        // show up as a second count line.
        Seconds(4.f);
        EXPECT_EQ(CountLog("Soliders count = "), 1);
        // The next case must count only its own log lines.
        sk::Log::ClearLines();
    }
}

TEST_F(FlowTest, TimeUpgradeDuringCollectingGrowsOnlyTheStartingTime) {
    Start(MakeLevel("L1"));
    Frames(1);
    controller().UpgradeTime();  // on the menu: both
    EXPECT_FLOAT_EQ(hole().GetStartingTime(), 8.f);
    EXPECT_FLOAT_EQ(hole().GetCurrentTime(), 8.f);
    manager().StartGame();
    Seconds(1.f);
    const float left = hole().GetCurrentTime();
    // Called on the track itself while the clock runs: the starting time goes from 8 to 10, but
    // the time left keeps its value. No frame runs between reading it and the check, so it can be
    // compared directly.
    controller().TimeIncrementSystem->Upgrade();
    EXPECT_FLOAT_EQ(hole().GetStartingTime(), 10.f);
    EXPECT_FLOAT_EQ(hole().GetCurrentTime(), left);
}
