#include "content/prefabs/HolePrefab.h"
#include "game/army/SoldierComp.h"
#include "game/army/SoldiersController.h"
#include "game/camera/MainCamera.h"
#include "game/hole/HoleTimeCounter.h"
#include "game/ui/JoystickPanel.h"
#include "game/ui/MainCanvas.h"
#include "game/ui/ProgressRing.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/physics/Collider.h"
#include "platform/physics/DrawnFollower.h"
#include "platform/physics/RigidBody.h"
#include "platform/render/Camera.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "tests/game/flow/FlowTestScene.h"

using namespace flowtest;

namespace {
constexpr sk::Vec2 kOrigin = kDragOrigin;

// A level whose extra units stand in a row far from the hole, out of its reach.
LevelFile LevelWithUnits(const std::vector<UnitKind>& kinds) {
    LevelFile level = MakeLevel("L1");
    for (size_t i = 0; i < kinds.size(); ++i)
        level.Units.push_back(Unit(kinds[i], {-15.f + 3.f * static_cast<float>(i), 0.f, 12.f}));
    return level;
}

std::vector<SoldierComp*> FieldUnits() {
    std::vector<SoldierComp*> out;
    for (const sk::Ref<SoldierComp>& u : SoldiersController::Instance->SoldiersArray)
        if (u) out.push_back(u.Get());
    return out;
}

ProgressRing* Ring() {
    return PlayerController::Instance->gameObject().GetComponentInChildren<ProgressRing>(true);
}
}  // namespace

TEST_F(FlowTest, DragSetsDirectionAndShareAndMovesTheHoleAtThatSpeed) {
    struct Case {
        sk::Vec2 drag;
        sk::Vec3 dir;
        float share;
    };
    const Case cases[] = {
        {{50.f, 0.f}, {1.f, 0.f, 0.f}, 0.5f},  // half of full speed
        {{300.f, 0.f}, {1.f, 0.f, 0.f}, 1.f},  // beyond 100 px: full speed
        {{0.f, 100.f}, {0.f, 0.f, 1.f}, 1.f},  // screen up is world +z
        {{0.f, 0.f}, {0.f, 0.f, 0.f}, 0.f},    // on its origin: no move
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "drag " << c.drag.x << "," << c.drag.y);
        Start(MakeLevel("L1"));
        Frames(1);
        StartAndDrag(c.drag);
        Frames(3);
        EXPECT_NEAR(hole().GetTouchDragDistance(), c.share, 1e-5f);
        EXPECT_NEAR(glm::distance(hole().GetMoveDir(), c.dir), 0.f, 1e-5f);
        const sk::Vec3 p0 = hole().transform().Position();
        Seconds(0.5f);
        const sk::Vec3 moved = hole().transform().Position() - p0;
        const sk::Vec3 expected = c.dir * (20.f * c.share * 0.5f);
        EXPECT_NEAR(moved.x, expected.x, 0.25f);
        EXPECT_NEAR(moved.y, 0.f, 1e-4f);
        EXPECT_NEAR(moved.z, expected.z, 0.25f);
        input().FingerUp(0, kOrigin + c.drag);
        Frames(2);
        EXPECT_FALSE(hole().GetIsTouchDown());
    }
}

// A press and the first move of a drag that reach one frame together make a drag from where
// the finger went down, not a press at where it moved to.
TEST_F(FlowTest, PressAndMoveInOneFrameMoveTheHole) {
    Start(MakeLevel("L1"));
    Frames(1);
    manager().StartGame();
    Frames(1);
    const sk::Vec3 p0 = hole().transform().Position();
    input().FingerDown(0, kOrigin);
    input().FingerMove(0, kOrigin + sk::Vec2(120.f, 0.f));
    Frames(1);
    EXPECT_NEAR(hole().GetTouchDragDistance(), 1.f, 1e-5f);
    Seconds(0.5f);  // the finger held still where it moved to
    EXPECT_GT(hole().transform().Position().x - p0.x, 4.f);
}

TEST_F(FlowTest, FingerOnTheMenuSetsTheOriginButDoesNotMoveTheHole) {
    Start(MakeLevel("L1"));
    Frames(1);
    const sk::Vec3 start = hole().transform().Position();
    input().FingerDown(0, kOrigin);
    Frames(1);
    input().FingerMove(0, kOrigin + sk::Vec2(100.f, 0.f));
    Frames(10);
    EXPECT_EQ(hole().transform().Position(), start);
    EXPECT_FLOAT_EQ(hole().GetTouchDragDistance(), 0.f);
    ASSERT_NE(hole().m_JoystickPanel, nullptr);
    const sk::CanvasGroup* joystick = hole().m_JoystickPanel->GetCanvasGroup();
    ASSERT_NE(joystick, nullptr);
    EXPECT_FLOAT_EQ(joystick->Alpha(), 0.f);  // no joystick on the menu
    // The level starts while the finger stays down: dragging it now moves the hole.
    manager().StartGame();
    input().FingerMove(0, kOrigin + sk::Vec2(0.f, 100.f));
    Seconds(0.3f);
    EXPECT_GT(hole().transform().Position().z, start.z + 1.f);
    EXPECT_FLOAT_EQ(joystick->Alpha(), 0.f);
    // A finger that goes down during play brings the joystick up.
    input().FingerUp(0, kOrigin);
    Frames(2);
    input().FingerDown(1, kOrigin);
    Seconds(0.4f);
    EXPECT_FLOAT_EQ(joystick->Alpha(), 1.f);
}

TEST_F(FlowTest, FingerLiftedOnTheMenuStaysDownUntilTheNextDrag) {
    Start(MakeLevel("L1"));
    Frames(1);
    input().FingerDown(0, kOrigin);
    Frames(1);
    input().FingerUp(0, kOrigin);
    Frames(2);
    EXPECT_TRUE(hole().GetIsTouchDown());
    const sk::Vec3 start = hole().transform().Position();
    manager().StartGame();
    Seconds(0.5f);
    EXPECT_EQ(hole().transform().Position(), start);  // no direction yet
}

TEST_F(FlowTest, SpeedUpgradeAddsPointTwoPerLevel) {
    LevelFile level = MakeLevel("L1");
    sk::Settings::SetInt("Level_" + level.SpeedTrack.ObjectName, 5);
    Start(level);
    Frames(1);
    EXPECT_FLOAT_EQ(hole().GetMoveSpeed(), 21.f);
}

TEST_F(FlowTest, EightSwallowsFillTheRingAndGrowTheHole) {
    struct Case {
        int sizeLevel;
        float scale;
    };
    for (const Case c : {Case{0, 1.25f}, Case{2, 1.45f}}) {
        SCOPED_TRACE(c.sizeLevel);
        sk::Settings::DeleteAll();
        LevelFile level = LevelWithUnits(std::vector<UnitKind>(9, UnitKind::SmallSoldier));
        sk::Settings::SetInt("Level_" + level.SizeTrack.ObjectName, c.sizeLevel);
        Start(level);
        Seconds(0.6f);
        const float base = 1.f + 0.1f * static_cast<float>(c.sizeLevel);
        EXPECT_NEAR(hole().transform().LocalScale().x, base, 1e-5f);
        manager().StartGame();

        std::vector<SoldierComp*> units = FieldUnits();
        ASSERT_GE(units.size(), 9u);
        for (int i = 0; i < 7; ++i) hole().OnSwallowSoldier(*units[i]);
        Seconds(0.4f);
        EXPECT_EQ(hole().GetSwallowedSoldiersCounter(), 7);
        EXPECT_NEAR(Ring()->GetProgress(), 7.f / 8.f, 1e-3f);
        EXPECT_FLOAT_EQ(hole().GetSwallowSize(), 0.f);
        EXPECT_NEAR(hole().transform().LocalScale().x, base, 1e-5f);

        hole().OnSwallowSoldier(*units[7]);
        EXPECT_EQ(hole().GetSwallowedSoldiersCounter(), 0);
        EXPECT_FLOAT_EQ(hole().GetSwallowSize(), 0.25f);
        Seconds(0.7f);
        const sk::Vec3 s = hole().transform().LocalScale();
        EXPECT_NEAR(s.x, c.scale, 1e-5f);
        EXPECT_NEAR(s.y, c.scale, 1e-5f);
        EXPECT_NEAR(s.z, c.scale, 1e-5f);
        EXPECT_NEAR(Ring()->GetProgress(), 0.f, 1e-3f);  // full ring, then emptied

        hole().OnSwallowSoldier(*units[8]);
        EXPECT_EQ(hole().GetSwallowedSoldiersCounter(), 1);
        // Every unit in swallowing order, hidden; a repeated report counts nothing.
        hole().OnSwallowSoldier(*units[8]);
        const auto& list = *hole().GetCollectedSoldiersList();
        ASSERT_EQ(list.size(), 9u);
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(list[i].Get(), units[i]);
            EXPECT_FALSE(units[i]->gameObject().ActiveSelf());
        }
        EXPECT_EQ(hole().GetSwallowedSoldiersCounter(), 1);
    }
}

TEST_F(FlowTest, SizeBoughtOnTheMenuGrowsTheHoleAtOnceAndRescalesTheCameraRig) {
    Start(MakeLevel("L1"));
    Seconds(1.f);  // the first frame's sizing and the rig's rescale have ended
    ASSERT_NE(MainCamera::Instance, nullptr);
    const sk::Transform& rig = MainCamera::Instance->transform();
    EXPECT_NEAR(rig.LocalScale().x, 0.8f, 1e-5f);
    controller().UpgradeSize();  // 154 covers the 100 it costs
    Seconds(0.25f);
    EXPECT_GT(hole().transform().LocalScale().x, 1.05f);  // out-quad: well past half way
    EXPECT_LT(hole().transform().LocalScale().x, 1.1f);
    Seconds(0.3f);
    for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(hole().transform().LocalScale()[axis], 1.1f, 1e-5f);
    Seconds(0.4f);
    EXPECT_NEAR(rig.LocalScale().x, 0.88f, 1e-5f);
}

TEST_F(FlowTest, EachKindOfUnitPaysItsReward) {
    struct Case {
        UnitKind kind;
        float reward;
    };
    const Case cases[] = {{UnitKind::SmallSoldier, 10.f},
                          {UnitKind::BigSoldier, 30.f},
                          {UnitKind::Jeep, 500.f},
                          {UnitKind::Tank, 500.f},
                          {UnitKind::Gold, 10.f}};
    std::vector<UnitKind> kinds;
    for (const Case& c : cases) kinds.push_back(c.kind);
    Start(LevelWithUnits(kinds));
    Frames(1);
    manager().StartGame();
    std::vector<SoldierComp*> units = FieldUnits();
    ASSERT_EQ(units.size(), std::size(cases) + 1);  // and the far soldier first
    for (size_t i = 0; i < std::size(cases); ++i) {
        const float before = controller().MoneyTotalIncome;
        hole().OnSwallowSoldier(*units[i + 1]);
        EXPECT_FLOAT_EQ(controller().MoneyTotalIncome - before, cases[i].reward) << ToString(cases[i].kind);
    }
    EXPECT_FLOAT_EQ(sk::Settings::GetFloat("MoneyTotalIncome"), 154.f + 10 + 30 + 500 + 500 + 10);
}

TEST_F(FlowTest, SwallowingTheLastUnitEndsCollectingWithTimeLeft) {
    Start(MakeLevel("L1"));
    Frames(1);
    manager().StartGame();
    Frames(1);
    hole().OnSwallowSoldier(*FieldUnits().at(0));
    Frames(1);
    EXPECT_FALSE(controller().GetIsCollectingSoldiers());
    EXPECT_GT(hole().GetCurrentTime(), 5.f);
    EXPECT_FALSE(Ring()->gameObject().ActiveSelf());
    // The opening's volumes are done: the army waits for its throw inside them untouched.
    int volumes = 0;
    for (sk::Collider* c : hole().gameObject().GetComponentsInChildren<sk::Collider>(true)) {
        if (!c->IsTrigger()) continue;
        ++volumes;
        EXPECT_FALSE(c->Enabled()) << c->gameObject().Name();
    }
    EXPECT_EQ(volumes, 3) << "the opening, the catchment and the swallow box";
}

TEST_F(FlowTest, TimerDisplayShowsSecondsLeftAndShareOfTime) {
    Start(MakeLevel("L1"));
    Frames(2);
    HoleTimeCounter* timer = hole().GetHoleTimerCounter();
    ASSERT_NE(timer, nullptr);
    ASSERT_NE(timer->TimeText, nullptr);
    EXPECT_EQ(timer->TimeText->GetText(), "00:06");
    EXPECT_FLOAT_EQ(timer->TimeBarImage->FillAmount, 1.f);
    manager().StartGame();
    Seconds(4.5f);
    EXPECT_EQ(timer->TimeText->GetText(), "00:02");  // 1.5 s left, rounded half away from zero
    EXPECT_NEAR(timer->TimeBarImage->FillAmount, 0.25f, 0.01f);
}

TEST_F(FlowTest, UnitOverTheOpeningFallsInAndUnitBesideItStands) {
    LevelFile level = MakeLevel("L1");
    level.Units.push_back(Unit(UnitKind::SmallSoldier, level.Hole.Position));
    level.Units.push_back(Unit(UnitKind::SmallSoldier, level.Hole.Position + sk::Vec3(2.5f, 0.f, 0.f)));
    Start(level);
    Frames(1);
    std::vector<SoldierComp*> units = FieldUnits();
    ASSERT_EQ(units.size(), 3u);
    const float standingY = units[2]->transform().Position().y;
    manager().StartGame();
    Seconds(2.f);
    const auto& list = *hole().GetCollectedSoldiersList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Get(), units[1]);
    EXPECT_FALSE(units[1]->gameObject().ActiveSelf());
    EXPECT_FLOAT_EQ(controller().MoneyTotalIncome, 164.f);
    EXPECT_TRUE(units[2]->gameObject().ActiveSelf());
    EXPECT_NEAR(units[2]->transform().Position().y, standingY, 0.05f);
}

TEST_F(FlowTest, TheWholeOpeningStaysOnTheField) {
    LevelFile level = MakeLevel("L1");
    Start(level);
    Frames(1);
    StartAndDrag({300.f, 0.f});
    Seconds(3.f);  // 60 units of drag towards the right wall, 20 units away
    const float edge = level.Ground.Center.x + level.Ground.Size.x / 2.f;
    const sk::Vec3 p = hole().transform().Position();
    EXPECT_NEAR(p.x, edge - prefabs::kHoleRadius, 0.01f);
    EXPECT_NEAR(p.y, level.Hole.Position.y, 0.01f);
    EXPECT_NEAR(p.z, level.Hole.Position.z, 0.01f);
}

TEST_F(FlowTest, AGrownOpeningStaysOnTheFieldToo) {
    LevelFile level = MakeLevel("L1");
    // Five size levels stored from earlier runs: the hole starts at scale 1.5.
    sk::Settings::SetInt("Level_" + level.SizeTrack.ObjectName, 5);
    Start(level);
    Seconds(1.f);
    ASSERT_NEAR(hole().transform().LossyScale().x, 1.5f, 1e-4f);
    StartAndDrag({300.f, 0.f});
    Seconds(3.f);
    const float edge = level.Ground.Center.x + level.Ground.Size.x / 2.f;
    EXPECT_NEAR(hole().transform().Position().x, edge - prefabs::kHoleRadius * 1.5f, 0.01f)
        << "the margin grows with the opening";
}

TEST_F(FlowTest, DraggingOverAColumnOfUnitsSwallowsThemAllAndEndsCollecting) {
    LevelFile level = MakeLevel("L1");
    level.Units.clear();
    for (int i = 0; i < 8; ++i)
        level.Units.push_back(Unit(UnitKind::SmallSoldier, {0.f, 0.f, -12.f + 1.5f * i}));
    Start(level);
    Frames(1);
    StartAndDrag({0.f, 50.f});
    for (int i = 0; i < 300 && controller().GetIsCollectingSoldiers(); ++i) Frames(1);
    EXPECT_FALSE(controller().GetIsCollectingSoldiers());
    EXPECT_GT(hole().GetCurrentTime(), 0.f);  // ended by collecting every unit
    EXPECT_EQ(hole().GetCollectedSoldiersList()->size(), 8u);
    EXPECT_FLOAT_EQ(controller().MoneyTotalIncome, 154.f + 80.f);
    EXPECT_FLOAT_EQ(hole().GetSwallowSize(), 0.25f);
    Seconds(0.6f);
    EXPECT_NEAR(hole().transform().LocalScale().x, 1.25f, 1e-4f);
}

// A drag to the right moves the hole along world +x, so world +x must show to the right of the
// hole on the screen (the camera's view is mirrored to match), and a drag up moves it up.
TEST_F(FlowTest, DragRightMovesTheHoleRightOnTheScreen) {
    Start(MakeLevel("L1"));
    Frames(1);
    manager().StartGame();
    Seconds(0.5f);  // the camera reaches its collecting shot
    sk::Camera* cam = scene().FindObjectOfType<sk::Camera>();
    ASSERT_NE(cam, nullptr);
    const sk::Vec3 before = cam->WorldToScreenPoint(hole().transform().Position());
    const sk::Vec3 worldRight =
        cam->WorldToScreenPoint(hole().transform().Position() + sk::Vec3(1.f, 0.f, 0.f));
    const sk::Vec3 worldForward =
        cam->WorldToScreenPoint(hole().transform().Position() + sk::Vec3(0.f, 0.f, 1.f));
    EXPECT_GT(worldRight.x, before.x);
    EXPECT_GT(worldForward.y, before.y);
}

// Physics steps at 50 Hz and frames run at 60: the hole's logic position stands still on one
// frame in six. Its drawn position lies between its last two steps and moves by nearly the same
// amount on every frame, and the camera rig is drawn with it.
TEST_F(FlowTest, AtAConstantDragTheDrawnHoleMovesEvenlyOnEveryFrame) {
    Start(MakeLevel("L1"));
    Frames(1);
    StartAndDrag({0.f, 300.f});
    Frames(6);
    sk::RigidBody* body = hole().GetComponent<sk::RigidBody>();
    ASSERT_NE(body, nullptr);
    ASSERT_NE(MainCamera::Instance, nullptr);
    auto* follower = MainCamera::Instance->GetComponent<sk::DrawnFollower>();
    ASSERT_NE(follower, nullptr);
    const float perFrame = 20.f * kDt;  // full speed
    sk::Vec3 drawnBefore = body->RenderPosition(), logicBefore = hole().transform().Position();
    int logicStill = 0;
    for (int frame = 0; frame < 30; ++frame) {
        Frames(1);
        const sk::Vec3 drawn = body->RenderPosition(), logic = hole().transform().Position();
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        EXPECT_NEAR(drawn.z - drawnBefore.z, perFrame, perFrame * 0.05f);
        EXPECT_NEAR(drawn.x, logic.x, 1e-4f);
        // Never ahead of the logic, and at most one step behind it.
        EXPECT_LE(drawn.z, logic.z + 1e-4f);
        EXPECT_GE(drawn.z, logic.z - 20.f * sk::Time::FixedDeltaTime() - 1e-4f);
        if (logic.z - logicBefore.z < 1e-5f) ++logicStill;
        // The rig sits on the logic hole and is drawn on the drawn one.
        const sk::Vec3 rigDrawn = MainCamera::Instance->transform().Position() + follower->DrawnOffset();
        EXPECT_NEAR(glm::distance(rigDrawn, drawn), 0.f, 1e-4f);
        drawnBefore = drawn;
        logicBefore = logic;
    }
    EXPECT_GE(logicStill, 4);  // what the player would have seen without interpolation
}

// Units swallowed while a full ring is still filling or emptying: once every tween has ended
// the ring shows the units swallowed since the growth, not the emptied ring.
TEST_F(FlowTest, RingShowsTheUnitsSinceTheLastGrowthOnceItsTweensEnd) {
    struct Case {
        int after;    // swallowed after the eighth
        float gap;    // seconds between the eighth and the next ones
        float shown;  // once the tweens end
    };
    const Case cases[] = {{4, 0.05f, 0.5f}, {4, 0.35f, 0.5f}, {1, 0.5f, 0.125f}, {0, 0.f, 0.f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.after << " after " << c.gap << " s");
        LevelFile level = LevelWithUnits(std::vector<UnitKind>(12, UnitKind::SmallSoldier));
        Start(level);
        Seconds(0.6f);
        manager().StartGame();
        std::vector<SoldierComp*> units = FieldUnits();
        ASSERT_GE(units.size(), 12u);
        for (int i = 0; i < 8; ++i) hole().OnSwallowSoldier(*units[i]);
        Seconds(c.gap);
        for (int i = 0; i < c.after; ++i) hole().OnSwallowSoldier(*units[8 + i]);
        Seconds(1.5f);
        EXPECT_EQ(hole().GetSwallowedSoldiersCounter(), c.after);
        EXPECT_NEAR(Ring()->GetProgress(), c.shown, 1e-3f);
    }
}

// The joystick shows only while the hole can be moved: a finger held when collecting ends lets it
// fade, and quick taps during the fight never flash it.
TEST_F(FlowTest, JoystickShowsOnlyWhileTheHoleCanMove) {
    Start(MakeLevel("L1"));
    Frames(1);
    const sk::CanvasGroup* joystick = hole().m_JoystickPanel->GetCanvasGroup();
    ASSERT_NE(joystick, nullptr);
    StartAndDrag({0.f, 60.f});
    Seconds(0.4f);
    EXPECT_FLOAT_EQ(joystick->Alpha(), 1.f);
    // Held down while the countdown runs out.
    Seconds(7.f);
    ASSERT_FALSE(controller().GetIsCollectingSoldiers());
    EXPECT_FLOAT_EQ(joystick->Alpha(), 0.f);
    input().FingerUp(0, kOrigin);
    Frames(2);
    float brightest = 0.f;
    for (int tap = 0; tap < 5; ++tap) {
        input().FingerDown(1, kOrigin + sk::Vec2(10.f * tap, 0.f));
        for (int f = 0; f < 3; ++f) {
            Frames(1);
            brightest = std::max(brightest, joystick->Alpha());
        }
        input().FingerUp(1, kOrigin + sk::Vec2(10.f * tap, 0.f));
        for (int f = 0; f < 15; ++f) {
            Frames(1);
            brightest = std::max(brightest, joystick->Alpha());
        }
    }
    EXPECT_FLOAT_EQ(brightest, 0.f);
}

// Swallows in quick succession while the hole moves: every pop-up is on its own, so several
// "+0.1" are up at once with a "SIZE UP!" among them, and each starts at the canvas position of
// the hole where its unit was swallowed.
TEST_F(FlowTest, PopUpsAreIndependentEachAtItsWorldPoint) {
    LevelFile level = LevelWithUnits(std::vector<UnitKind>(18, UnitKind::SmallSoldier));
    Start(level);
    Seconds(0.6f);
    manager().StartGame();
    Seconds(0.3f);  // the camera settles on the hole
    std::vector<SoldierComp*> units = FieldUnits();
    ASSERT_GE(units.size(), 18u);
    sk::GameObject* gameplay = scene().Find("m_GameplayUI");
    ASSERT_NE(gameplay, nullptr);
    MainCanvas& canvas = *MainCanvas::Instance;
    auto upNow = [&](const std::string& name) {
        std::vector<sk::RectTransform*> out;
        for (sk::Transform* child : gameplay->transform().Children()) {
            sk::GameObject& o = child->gameObject();
            if (o.ActiveSelf() && !o.IsDestroyed() && o.Name() == name)
                out.push_back(o.GetComponent<sk::RectTransform>());
        }
        return out;
    };
    size_t mostGrow = 0;
    bool growWithSizeUp = false;
    for (int i = 0; i < 18; ++i) {
        SCOPED_TRACE(testing::Message() << "swallow " << i);
        hole().transform().SetPosition({-4.f + 0.5f * static_cast<float>(i), 0.f, -15.f});
        const sk::Vec2 expected = canvas.ConvertWorldToCanvasSpace(hole().transform().Position());
        const std::vector<sk::RectTransform*> before = upNow("SizeTextPanel");
        const size_t sizeUpsBefore = upNow("SizeUpTextPanel").size();
        hole().OnSwallowSoldier(*units[i]);
        const std::vector<sk::RectTransform*> grow = upNow("SizeTextPanel");
        ASSERT_EQ(grow.size(), before.size() + 1) << "the older ones stay";
        const sk::Vec2 at = grow.back()->AnchoredPosition();
        EXPECT_NEAR(at.x, expected.x, 1e-3f);
        EXPECT_NEAR(at.y, expected.y, 1e-3f);
        if ((i + 1) % 8 == 0) {
            const std::vector<sk::RectTransform*> sizeUp = upNow("SizeUpTextPanel");
            ASSERT_EQ(sizeUp.size(), sizeUpsBefore + 1);
            EXPECT_NEAR(sizeUp.back()->AnchoredPosition().x, expected.x, 1e-3f);
            EXPECT_NEAR(sizeUp.back()->AnchoredPosition().y, expected.y, 1e-3f);
        }
        Frames(3);
        mostGrow = std::max(mostGrow, upNow("SizeTextPanel").size());
        growWithSizeUp |= !upNow("SizeTextPanel").empty() && !upNow("SizeUpTextPanel").empty();
    }
    EXPECT_GE(mostGrow, 3u);
    EXPECT_TRUE(growWithSizeUp);
    // Each goes when its own tweens end.
    Seconds(1.5f);
    EXPECT_TRUE(upNow("SizeTextPanel").empty());
    EXPECT_TRUE(upNow("SizeUpTextPanel").empty());
}
