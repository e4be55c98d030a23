#include <memory>

#include "UiSceneFixture.h"
#include "game/ui/JoystickPanel.h"
#include "game/ui/ProgressRing.h"
#include "platform/core/GameObject.h"
#include "platform/core/Screen.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/RectTransform.h"

namespace {

class JoystickTest : public UiSceneTest {
protected:
    void SetUp() override {
        UiSceneTest::SetUp();
        sk::Screen::SetSize(2160, 3840);  // canvas scale factor 2
        Load();
        joy = scene().Find("JoystickPanel")->GetComponent<JoystickPanel>();
    }
    float Alpha() const { return joy->GetCanvasGroup()->Alpha(); }
    JoystickPanel* joy = nullptr;
};

TEST_F(JoystickTest, PanelLandsUnderTheFingerInCanvasUnitsAndKnobFollows) {
    EXPECT_FLOAT_EQ(Alpha(), 0.f);
    joy->SetPosition({400.f, 300.f});
    EXPECT_EQ(joy->GetComponent<sk::RectTransform>()->AnchoredPosition(), sk::Vec2(200.f, 150.f));
    joy->m_JoyMaxDist = 30.f;  // the component's own default
    joy->UpdateJoystick({0.6f, 0.8f, 5.f}, 0.5f);
    const sk::Vec2 knob = joy->m_Joystick->AnchoredPosition();
    EXPECT_NEAR(knob.x, 9.f, 1e-4f);
    EXPECT_NEAR(knob.y, 12.f, 1e-4f);
    // The panel's centre is under the finger on the screen.
    EXPECT_NEAR(joy->GetComponent<sk::RectTransform>()->ScreenRect().Center().x, 400.f, 0.01f);
}

// The scene's joystick: a full drag takes the knob's centre to the ring's edge in every
// direction, and on a phone's canvas (720 x 1280 pixels) the knob stays under the thumb of a drag
// of up to the hole's full 100 pixels.
TEST_F(JoystickTest, KnobFollowsTheThumbToTheRingsEdge) {
    sk::Screen::SetSize(720, 1280);
    for (sk::Canvas* c : scene().FindObjectsOfType<sk::Canvas>()) c->Refresh();
    auto* panel = joy->GetComponent<sk::RectTransform>();
    const float ring = panel->Width() * 0.5f;
    joy->SetPosition({360.f, 400.f});
    const sk::Vec2 centre = panel->ScreenRect().Center();
    const struct {
        sk::Vec2 dir;
        float share;
    } cases[] = {{{1.f, 0.f}, 1.f}, {{0.f, -1.f}, 1.f}, {{-0.6f, 0.8f}, 1.f}, {{0.6f, 0.8f}, 0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dir.x << "," << c.dir.y << " share " << c.share);
        joy->UpdateJoystick({c.dir.x, c.dir.y, 0.f}, c.share);
        EXPECT_NEAR(glm::length(joy->m_Joystick->AnchoredPosition()), ring * c.share, 1e-3f);
        // On the screen: the thumb is share x 100 pixels out, and so is the knob's centre.
        const sk::Vec2 knob = joy->m_Joystick->ScreenRect().Center();
        EXPECT_NEAR(glm::distance(knob, centre + c.dir * (100.f * c.share)), 0.f, 0.5f);
    }
    sk::Screen::SetSize(540, 960);
}

TEST_F(JoystickTest, LiftDuringFadeInJumpsToVisibleThenFadesOut) {
    joy->SetPosition({400.f, 300.f});
    Seconds(0.1f);
    EXPECT_GT(Alpha(), 0.3f);
    EXPECT_LT(Alpha(), 0.7f);
    joy->HideJoystick();
    EXPECT_FLOAT_EQ(Alpha(), 1.f);
    Seconds(0.15f);
    EXPECT_GT(Alpha(), 0.f);
    EXPECT_LT(Alpha(), 0.5f);
    Seconds(0.1f);
    EXPECT_FLOAT_EQ(Alpha(), 0.f);
    Seconds(0.3f);  // the stopped fade in never comes back
    EXPECT_FLOAT_EQ(Alpha(), 0.f);
}

TEST_F(JoystickTest, DownDuringFadeOutRestartsFromHiddenAndEndsVisible) {
    joy->SetPosition({400.f, 300.f});
    Seconds(0.3f);
    joy->HideJoystick();
    Seconds(0.05f);
    joy->SetPosition({100.f, 100.f});
    EXPECT_FLOAT_EQ(Alpha(), 0.f);
    Seconds(0.25f);
    EXPECT_FLOAT_EQ(Alpha(), 1.f);
}

TEST_F(JoystickTest, LiftWithNothingShownKeepsTheJoystickHidden) {
    // A finger that went down on the menu and comes up in play.
    joy->HideJoystick();
    Frames(1);
    EXPECT_FLOAT_EQ(Alpha(), 0.f);
    // The same after a finished fade out: a second lift does not flash it back.
    joy->SetPosition({400.f, 300.f});
    Seconds(0.3f);
    joy->HideJoystick();
    Seconds(0.3f);
    joy->HideJoystick();
    Frames(1);
    EXPECT_FLOAT_EQ(Alpha(), 0.f);
}

class RingTest : public UiSceneTest {
protected:
    void SetUp() override {
        UiSceneTest::SetUp();
        Load();
        shared = std::make_shared<sk::Material>("ring_overlay");
        shared->SetFloat("_Progress", 0.f);
        auto& o = scene().CreateObject("Ring");
        renderer = &o.AddComponent<sk::MeshRenderer>(nullptr, shared);
        ring = &o.AddComponent<ProgressRing>();
        Frames(1);
    }
    std::shared_ptr<sk::Material> shared;
    sk::MeshRenderer* renderer = nullptr;
    ProgressRing* ring = nullptr;
};

TEST_F(RingTest, SettlesOnTheShareAndEmptiesAfterAFullRing) {
    ring->SetProgress(0.5f);
    Seconds(0.15f);
    EXPECT_GT(ring->GetProgress(), 0.f);
    Seconds(0.2f);
    EXPECT_FLOAT_EQ(ring->GetProgress(), 0.5f);
    EXPECT_FLOAT_EQ(shared->GetFloat("_Progress"), 0.f);  // the renderer's own copy changed

    ring->SetProgress(1.f);
    Seconds(0.3f);
    EXPECT_NEAR(ring->GetProgress(), 1.f, 1e-5f);
    Seconds(0.32f);
    EXPECT_FLOAT_EQ(ring->GetProgress(), 0.f);
}

TEST_F(RingTest, OutBackOvershootsOnTheWay) {
    ring->SetProgress(0.5f);
    float peak = 0.f;
    for (int i = 0; i < 18; ++i) {
        Frames(1);
        peak = std::max(peak, ring->GetProgress());
    }
    EXPECT_GT(peak, 0.5f);
}

}  // namespace
