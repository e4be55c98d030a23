#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "content/prefabs/BossPrefab.h"
#include "game/army/Boss.h"
#include "game/army/BossController.h"
#include "game/ui/BossHealthBarUI.h"
#include "game/ui/MainCanvas.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Screen.h"
#include "platform/render/Camera.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/RectTransform.h"

namespace {

constexpr float kDt = 1.f / 60.f;
constexpr float kWidth = 200.f;

// The bar on its own: the panel and two masks anchored to its left edge.
struct BarScene {
    sk::Engine engine;
    BossHealthBarUI* bar = nullptr;
    sk::RectTransform* front = nullptr;
    sk::RectTransform* back = nullptr;

    BarScene() {
        sk::Log::SetEcho(false);
        engine.SetBuildList(
            {{"Bar", [this](sk::Scene& s) {
                  sk::GameObject& panel = s.CreateObject("BossHealthBar");
                  panel.AddComponent<sk::RectTransform>().SetSizeDelta({kWidth, 30.f});
                  auto mask = [&](const char* name) {
                      auto& r = s.CreateObject(name, &panel.transform()).AddComponent<sk::RectTransform>();
                      r.SetAnchorMin({0.f, 0.f});
                      r.SetAnchorMax({0.f, 1.f});
                      r.SetPivot({0.f, 0.5f});
                      r.SetSizeDelta({kWidth, 0.f});
                      return &r;
                  };
                  front = mask("Front");
                  back = mask("Back");
                  bar = &panel.AddComponent<BossHealthBarUI>();
                  bar->BarImageMask = front;
                  bar->BGBarImageMask = back;
              }}});
        engine.LoadSceneNow(0);
        engine.Frame(kDt);
    }
    void Frame() { engine.Frame(kDt); }
};

TEST(BossHealthBarUI, ThrottledStepsWithALaggingBackground) {
    BarScene s;
    // The boss walks 0.8 s after its bar is shown.
    for (int i = 0; i < 48; ++i) s.Frame();
    struct Step {
        float time, value;
    };
    std::vector<Step> steps;  // each change of the front bar
    std::vector<float> asked;
    float t = 0.f;
    float lastFront = s.front->Width();
    for (int i = 0; i < 300; ++i) {
        const float value = 0.9f - 0.002f * static_cast<float>(i);
        asked.push_back(value);
        s.bar->SetProgress(value);
        if (s.front->Width() != lastFront) {
            lastFront = s.front->Width();
            steps.push_back({t, lastFront / kWidth});
            EXPECT_NEAR(lastFront, value * kWidth, 1e-3f) << "a step shows the value asked in its own frame";
            EXPECT_GE(s.bar->GetProgressSetTimeInterv(), 0.1f);
            EXPECT_LE(s.bar->GetProgressSetTimeInterv(), 0.45f);
        }
        // The background shows, 0.3 s after each step, that step's value.
        for (const Step& st : steps) {
            if (std::fabs(t - (st.time + 0.3f)) < 0.5f * kDt) {
                EXPECT_NEAR(s.back->Width(), st.value * kWidth, 1e-3f);
            }
        }
        s.Frame();
        t += kDt;
    }
    // The first call runs at once (its interval, 0.1 s, has long passed); the rest come 0.1 to
    // 0.45 s apart.
    ASSERT_GE(steps.size(), 5u);
    EXPECT_EQ(steps[0].time, 0.f);
    for (size_t i = 1; i < steps.size(); ++i) {
        const float gap = steps[i].time - steps[i - 1].time;
        EXPECT_GE(gap, 0.1f - 1e-4f) << i;
        EXPECT_LE(gap, 0.45f + kDt + 1e-4f) << i;
    }
    EXPECT_LT(steps.size(), asked.size() / 5);
}

TEST(BossHealthBarUI, ForcedZeroEmptiesTheFrontAtOnce) {
    BarScene s;
    for (int i = 0; i < 10; ++i) s.Frame();
    s.bar->SetProgress(0.6f);  // starts a step: background due at 0.6 in 0.3 s
    EXPECT_NEAR(s.front->Width(), 0.6f * kWidth, 1e-3f);
    s.bar->SetProgressForced(0.f);
    EXPECT_EQ(s.front->Width(), 0.f);
    EXPECT_NEAR(s.back->Width(), kWidth, 1e-3f);
    for (int i = 0; i < 20; ++i) s.Frame();
    EXPECT_NEAR(s.back->Width(), 0.6f * kWidth, 1e-3f);
    EXPECT_EQ(s.front->Width(), 0.f);
    // No step pending: the background keeps its width.
    s.bar->SetProgressForced(0.f);
    for (int i = 0; i < 30; ++i) s.Frame();
    EXPECT_NEAR(s.back->Width(), 0.6f * kWidth, 1e-3f);
}

}  // namespace

namespace {

// The bar over the boss's head, on a canvas 1080 x 1920 seen through a camera looking along +z;
// `labelled`: the bar is the game's, 320 x 40 from its bottom centre with its label above it.
struct OverheadBar {
    BossHealthBarUI* bar = nullptr;
    sk::RectTransform* canvasRect = nullptr;
    sk::RectTransform* label = nullptr;

    void Build(sk::Engine& engine, bool labelled) {
        engine.SetBuildList({{"Bar", [this, labelled](sk::Scene& s) {
                                  sk::GameObject& cam = s.CreateObject("Camera");
                                  cam.transform().SetPosition({0.f, 0.f, -10.f});
                                  cam.AddComponent<sk::Camera>();
                                  sk::GameObject& canvas = s.CreateObject("Canvas");
                                  canvasRect = &canvas.AddComponent<sk::RectTransform>();
                                  canvasRect->SetSizeDelta({1080.f, 1920.f});
                                  canvas.AddComponent<MainCanvas>();
                                  sk::GameObject& panel =
                                      s.CreateObject("BossHealthBar", &canvas.transform());
                                  auto& rect = panel.AddComponent<sk::RectTransform>();
                                  rect.SetAnchors({0.f, 0.f});
                                  if (labelled) {
                                      rect.SetSizeDelta({320.f, 40.f});
                                      rect.SetPivot({0.5f, 0.f});
                                      sk::GameObject& text = s.CreateObject("BossLabel", &panel.transform());
                                      label = &text.AddComponent<sk::RectTransform>();
                                      label->SetAnchors({0.5f, 1.f});
                                      label->SetAnchoredPosition({0.f, 26.f});
                                      label->SetSizeDelta({320.f, 44.f});
                                  }
                                  bar = &panel.AddComponent<BossHealthBarUI>();
                                  prefabs::BuildBoss(s, {{0.f, 0.f, 10.f}, 0.5f});
                              }}});
        engine.LoadSceneNow(0);
    }
};

TEST(BossHealthBarUI, HangsOverTheBossWithinTheScreen) {
    sk::Log::SetEcho(false);
    sk::Engine engine;
    OverheadBar scene;
    scene.Build(engine, false);
    BossHealthBarUI* bar = scene.bar;
    sk::RectTransform* canvasRect = scene.canvasRect;
    engine.Frame(kDt);
    Boss& boss = *BossController::Instance->BossComp;
    // The whole panel stays on the canvas (pivot in its middle), and its pivot at least 60
    // below the top.
    const float half = bar->GetPanelRectTrans()->Height() * 0.5f;
    const float top = canvasRect->Height() - std::max(60.f, half + BossHealthBarUI::kEdgeMargin);
    const float bottom = half;
    struct Case {
        float bossY;
        int where;  // -1 below the screen, 0 on it, 1 above the top margin
    };
    for (const Case& c : {Case{-2.5f, 0}, Case{60.f, 1}, Case{-60.f, -1}}) {
        boss.transform().SetPosition({3.f, c.bossY, 10.f});
        engine.Frame(kDt);
        const sk::Vec2 p = bar->GetPanelRectTrans()->AnchoredPosition();
        const sk::Vec2 raw = MainCanvas::Instance->ConvertWorldToCanvasSpace(boss.GetTopPos());
        EXPECT_FLOAT_EQ(p.x, raw.x) << "x is not clamped";
        if (c.where == 1) {
            EXPECT_GT(raw.y, top);
            EXPECT_FLOAT_EQ(p.y, top);
        } else if (c.where == -1) {
            EXPECT_LT(raw.y, 0.f);
            EXPECT_FLOAT_EQ(p.y, bottom);
        } else {
            EXPECT_GT(raw.y, bottom);
            EXPECT_LT(raw.y, top);
            EXPECT_FLOAT_EQ(p.y, raw.y);
        }
    }
}

// The bar's label sits above the bar: with the boss high on the screen (close to the camera),
// the label too stays inside the canvas, below its top edge.
TEST(BossHealthBarUI, LabelAboveTheBarStaysInsideTheCanvas) {
    sk::Log::SetEcho(false);
    sk::Engine engine;
    OverheadBar scene;
    scene.Build(engine, true);
    BossHealthBarUI* bar = scene.bar;
    sk::RectTransform* canvasRect = scene.canvasRect;
    sk::RectTransform* label = scene.label;
    engine.Frame(kDt);
    Boss& boss = *BossController::Instance->BossComp;
    for (sk::Vec3 at : {sk::Vec3(0.f, 6.f, 10.f), sk::Vec3(0.f, 60.f, 10.f), sk::Vec3(40.f, 60.f, 10.f),
                        sk::Vec3(-40.f, -60.f, 10.f)}) {
        SCOPED_TRACE(testing::Message() << at.x << "," << at.y);
        boss.transform().SetPosition(at);
        engine.Frame(kDt);
        const sk::RectF screen = canvasRect->ScreenRect();
        for (const sk::RectTransform* r : {static_cast<const sk::RectTransform*>(bar->GetPanelRectTrans()),
                                           static_cast<const sk::RectTransform*>(label)}) {
            const sk::RectF q = r->ScreenRect();
            EXPECT_GE(q.x, screen.x - 0.5f);
            EXPECT_GE(q.y, screen.y - 0.5f);
            EXPECT_LE(q.x + q.width, screen.x + screen.width + 0.5f);
            EXPECT_LE(q.y + q.height, screen.y + screen.height + 0.5f);
        }
    }
}

// The label goes with the boss: shown over it while it lives, faded out with the bar within
// half a second of its death, before any end screen opens. And below a notch: with a safe-area
// inset at the top, a boss high on the screen keeps the label under the inset.
TEST(BossHealthBarUI, LabelGoesWithTheBossAndKeepsUnderTheNotch) {
    sk::Log::SetEcho(false);
    sk::Engine engine;
    OverheadBar scene;
    scene.Build(engine, true);
    auto& group = scene.bar->gameObject().AddComponent<sk::CanvasGroup>();
    sk::Canvas& canvas = MainCanvas::Instance->gameObject().AddComponent<sk::Canvas>();
    engine.Frame(kDt);
    Boss& boss = *BossController::Instance->BossComp;

    const float insetPx = 120.f;
    sk::Screen::SetSafeArea({0.f, 0.f, insetPx, 0.f});
    boss.transform().SetPosition({0.f, 60.f, 10.f});
    engine.Frame(kDt);
    const sk::RectF screen = scene.canvasRect->ScreenRect();
    EXPECT_LE(scene.label->ScreenRect().Max().y, screen.Max().y - insetPx + 0.5f);
    EXPECT_GT(scene.label->ScreenRect().Max().y, screen.Max().y - insetPx - 40.f * canvas.ScaleFactor());
    sk::Screen::SetSafeArea({});

    boss.transform().SetPosition({0.f, 0.f, 10.f});
    for (int i = 0; i < 30; ++i) engine.Frame(kDt);
    EXPECT_FLOAT_EQ(group.Alpha(), 1.f) << "shown while the boss lives";
    // Dead where it stands.
    boss.gameObject().SetActive(true);
    boss.SetDeathPos(boss.transform().Position());
    boss.StartMoving();
    engine.Frame(kDt);
    ASSERT_TRUE(boss.IsDeadBoss());
    engine.Frame(kDt);
    EXPECT_GT(group.Alpha(), 0.5f) << "fades, does not vanish";
    for (int i = 0; i < 30; ++i) engine.Frame(kDt);
    EXPECT_FLOAT_EQ(group.Alpha(), 0.f);
}

}  // namespace
