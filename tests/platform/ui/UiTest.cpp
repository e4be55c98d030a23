/*
 * Checks the UI layer on a simulated screen: layout in pixels, hit testing, button clicks, group
 * alpha, tweens and text width estimates. The fixture loads a scene holding one canvas, and its
 * helpers hang rectangles and buttons below it. Layout and raycast checks query the objects
 * directly, while taps go through the Input module and need engine frames to be delivered. Screen
 * size is shared through static calls, so a test that changes it must run a frame or refresh the
 * canvas before reading layout.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Screen.h"
#include "platform/input/Input.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiTweens.h"

using namespace sk;

namespace {

constexpr float kDt = 1.f / 60;

// The tolerance of a thousandth of a pixel absorbs float rounding from anchors and scales. The
// label is attached to each failure, which tells table-driven cases apart.
void ExpectRect(const RectF& r, float x, float y, float w, float h, const std::string& what) {
    EXPECT_NEAR(r.x, x, 1e-3f) << what;
    EXPECT_NEAR(r.y, y, 1e-3f) << what;
    EXPECT_NEAR(r.width, w, 1e-3f) << what;
    EXPECT_NEAR(r.height, h, 1e-3f) << what;
}

// GoogleTest builds a new fixture for each test, so the engine, scene and canvas start fresh,
// while the static Screen and Log settings outlive it.
class UiTest : public ::testing::Test {
protected:
    // The screen is sized before the scene loads and matches the canvas's reference size, so the
    // canvas scale is 1 and canvas units equal pixels unless a test changes the size. The load
    // must finish inside this call, because tests use both canvas pointers straight away.
    void SetUp() override {
        Log::SetEcho(false);
        Screen::SetSize(1080, 1920);
        engine.LoadSceneNow(SceneDef{"Ui", [this](Scene& s) {
                                         canvasObject = &s.CreateObject("Canvas");
                                         canvas = &canvasObject->AddComponent<Canvas>();
                                     }});
    }
    // The screen size is static state, so it is put back to 540x960 for whatever test runs next in
    // the same process.
    void TearDown() override { Screen::SetSize(540, 960); }

    // A rectangle under `parent` anchored and pivoted at its lower-left corner.
    RectTransform& AddRect(const std::string& name, Transform& parent, Vec2 pos, Vec2 size) {
        GameObject& o = engine.scene().CreateObject(name, &parent);
        auto& rt = o.AddComponent<RectTransform>();
        rt.SetAnchors({0, 0});
        rt.SetPivot({0, 0});
        rt.SetAnchoredPosition(pos);
        rt.SetSizeDelta(size);
        return rt;
    }
    // The click handler copies the name but keeps a reference to the log, so the caller's vector
    // must stay alive for as long as the button can be clicked. The Image gives the button a
    // graphic for raycasts to hit.
    Button& AddButton(const std::string& name, Transform& parent, Vec2 pos, Vec2 size,
                      std::vector<std::string>& log) {
        RectTransform& rt = AddRect(name, parent, pos, size);
        rt.gameObject().AddComponent<Image>();
        auto& b = rt.gameObject().AddComponent<Button>();
        b.AddOnClick([&log, name] { log.push_back(name); });
        return b;
    }
    // Press and release each get a frame of their own, so the button handles the press before the
    // release arrives. Different points for the two model a drag.
    void Tap(Vec2 down, Vec2 up) {
        Input& in = engine.Module<Input>();
        in.FingerDown(0, down);
        engine.Frame(kDt);
        in.FingerUp(0, up);
        engine.Frame(kDt);
    }
    void Tap(Vec2 at) { Tap(at, at); }

    Engine engine;
    // Both pointers are filled by the scene builder in SetUp and refer to objects that belong to
    // the scene, so the fixture never deletes them.
    GameObject* canvasObject = nullptr;
    Canvas* canvas = nullptr;
};

}  // namespace

TEST_F(UiTest, CanvasScaleFitsTheReferenceSizeIntoTheScreen) {
    struct Case {
        int w, h;
        float scale;
        Vec2 canvasSize;
    };
    // The expected scale is the smaller of width / 1080 and height / 1920, and the canvas size is
    // the screen size divided by it. For 1080x2400 the ratios are 1 and 1.25, so the scale is 1
    // and the spare height goes to the canvas, 2400 units instead of 1920.
    const Case cases[] = {
        {540, 960, 0.5f, {1080, 1920}},                                    // same aspect, half size
        {1080, 1920, 1.f, {1080, 1920}},                                   // reference
        {2160, 3840, 2.f, {1080, 1920}}, {1080, 2400, 1.f, {1080, 2400}},  // taller phone: more canvas height
        {1440, 1920, 1.f, {1440, 1920}},                                   // wider window: more canvas width
    };
    for (const Case& c : cases) {
        std::string what = std::to_string(c.w) + "x" + std::to_string(c.h);
        Screen::SetSize(c.w, c.h);
        engine.Frame(kDt);  // the input step refreshes the canvas
        EXPECT_FLOAT_EQ(canvas->ScaleFactor(), c.scale) << what;
        // The scale is also written to the canvas's transform, which is how it reaches the
        // rectangles below.
        EXPECT_FLOAT_EQ(canvas->transform().LocalScale().x, c.scale) << what;
        RectTransform& rt = canvas->Rect();
        EXPECT_NEAR(rt.Width(), c.canvasSize.x, 1e-2f) << what;
        EXPECT_NEAR(rt.Height(), c.canvasSize.y, 1e-2f) << what;
        ExpectRect(rt.ScreenRect(), 0, 0, float(c.w), float(c.h), what);
    }
}

TEST_F(UiTest, JoystickStyleConversionAtCanvasScaleTwo) {
    Screen::SetSize(2160, 3840);
    // No frame runs in this test, so the canvas has to be told to pick up the new screen size.
    canvas->Refresh();
    // Panel at the canvas's lower-left corner, pivot at its centre; pixels / canvas scale.
    RectTransform& panel = AddRect("Joystick", canvasObject->transform(), {0, 0}, {100, 100});
    panel.SetPivot({0.5f, 0.5f});
    Vec3 s = canvas->Rect().transform().LocalScale();
    Vec2 finger{400, 300};
    // Dividing by the canvas scale turns pixels into canvas units: (400, 300) / 2 = (200, 150).
    // With the pivot in its middle, the panel is then centred under the finger, at (400, 300) in
    // pixels.
    panel.SetAnchoredPosition({finger.x / s.x, finger.y / s.y});
    EXPECT_EQ(panel.AnchoredPosition(), Vec2(200, 150));
    EXPECT_EQ(canvas->ScreenToCanvas(finger), Vec2(200, 150));
    Vec2 centre = panel.ScreenRect().Center();
    EXPECT_NEAR(centre.x, 400, 1e-3f);
    EXPECT_NEAR(centre.y, 300, 1e-3f);
}

TEST_F(UiTest, ScreenRectFollowsAnchorsPivotsAndNestedScale) {
    Transform& root = canvasObject->transform();
    struct Case {
        const char* name;
        Vec2 anchorMin, anchorMax, pivot, pos, sizeDelta;
        RectF expected;  // on a 1080x1920 screen (canvas scale 1)
    };
    // Position is the pivot's offset from the anchor, and size is the anchor span plus the size
    // delta. For "top right" the pivot lands at (1075, 1915), and taking off the 100x100 size
    // gives the corner (975, 1815). For "stretched" the span is the full 1080x1920, so the
    // negative delta leaves 1060x1880, centred with margins of 10 and 20.
    const Case cases[] = {
        {"corner", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50}, {10, 20, 100, 50}},
        {"centre", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {200, 100}, {440, 910, 200, 100}},
        {"top right", {1, 1}, {1, 1}, {1, 1}, {-5, -5}, {100, 100}, {975, 1815, 100, 100}},
        {"stretched", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-20, -40}, {10, 20, 1060, 1880}},
        {"bottom bar", {0, 0}, {1, 0}, {.5f, 0}, {0, 30}, {0, 60}, {0, 30, 1080, 60}},
    };
    for (const Case& c : cases) {
        GameObject& o = engine.scene().CreateObject(c.name, &root);
        auto& rt = o.AddComponent<RectTransform>();
        rt.SetAnchorMin(c.anchorMin);
        rt.SetAnchorMax(c.anchorMax);
        rt.SetPivot(c.pivot);
        rt.SetAnchoredPosition(c.pos);
        rt.SetSizeDelta(c.sizeDelta);
        ExpectRect(rt.ScreenRect(), c.expected.x, c.expected.y, c.expected.width, c.expected.height, c.name);
    }

    // A parent scaled by 2 about its centre pivot scales its children about that pivot.
    GameObject& p = engine.scene().CreateObject("parent", &root);
    auto& parent = p.AddComponent<RectTransform>();
    // Anchors and pivot keep their defaults, which the expected rectangle shows to be central: 200
    // units doubled give 400 pixels around (540, 960), so the corner is at (340, 760).
    parent.SetSizeDelta({200, 200});
    p.transform().SetLocalScale({2, 2, 1});
    ExpectRect(parent.ScreenRect(), 340, 760, 400, 400, "scaled parent");
    // The child's offset is doubled along with its size: 340 + 2 * 10 = 360, 760 + 2 * 10 = 780,
    // and 50 units become 100 pixels.
    RectTransform& child = AddRect("child", p.transform(), {10, 10}, {50, 50});
    ExpectRect(child.ScreenRect(), 360, 780, 100, 100, "child of scaled parent");
    // Half-height banner scale, as a fold animation does: squashed about its own pivot.
    child.transform().SetLocalScale({1, 0, 1});
    ExpectRect(child.ScreenRect(), 360, 780, 100, 0, "folded child");

    // The same layout at canvas scale 0.5 lands at half the pixels.
    Screen::SetSize(540, 960);
    canvas->Refresh();
    // The fold left a vertical scale of zero, which has no inverse, so it must be undone before
    // the round trip through ScreenToLocal below.
    child.transform().SetLocalScale({1, 1, 1});
    ExpectRect(child.ScreenRect(), 180, 390, 50, 50, "child at canvas scale 0.5");
    EXPECT_EQ(child.ScreenToLocal(child.LocalToScreen({7, 9})), Vec2(7, 9));
}

TEST_F(UiTest, SizeWithCurrentAnchorsKeepsTheAnchors) {
    RectTransform& bar = AddRect("bar", canvasObject->transform(), {0, 0}, {0, 40});
    bar.SetAnchorMax({0.5f, 0});  // spans half the canvas width
    EXPECT_FLOAT_EQ(bar.Width(), 540);
    // Width is the anchor span plus the size delta, so reaching 300 over a span of 540 takes a
    // delta of 300 - 540 = -240. The anchors stay put, and the bar would still follow a change in
    // canvas width.
    bar.SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 300);
    EXPECT_FLOAT_EQ(bar.Width(), 300);
    EXPECT_FLOAT_EQ(bar.SizeDelta().x, -240);
    EXPECT_EQ(bar.AnchorMax(), Vec2(0.5f, 0));
    bar.SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, 100);
    EXPECT_FLOAT_EQ(bar.Height(), 100);
    RectF r = bar.Rect();
    ExpectRect(r, 0, 0, 300, 100, "local rect, pivot at the corner");
}

TEST_F(UiTest, TapOnAButtonClicksItOnlyWhenItCanBeClicked) {
    std::vector<std::string> clicks;
    Button& b = AddButton("b", canvasObject->transform(), {100, 100}, {200, 100}, clicks);
    // Listeners are called in the order they were added, which the exact comparison after the tap
    // relies on.
    b.AddOnClick([&] { clicks.push_back("second listener"); });

    Tap({150, 150});
    EXPECT_EQ(clicks, (std::vector<std::string>{"b", "second listener"}));
    clicks.clear();

    // A click needs both press and release on the button, which covers x 100 to 300 and y 100 to
    // 200. Each of these taps has one end outside.
    Tap({150, 150}, {500, 500});  // dragged off before lifting
    Tap({50, 50}, {150, 150});    // went down elsewhere
    EXPECT_TRUE(clicks.empty());

    // Three separate ways to block a click are tried, each undone before the next so that it alone
    // is the cause: the button's own flag, its enabled state, and a group on an ancestor. Click()
    // called from code obeys the group too.
    b.SetInteractable(false);
    Tap({150, 150});
    b.SetInteractable(true);
    b.SetEnabled(false);
    Tap({150, 150});
    b.SetEnabled(true);
    auto& group = canvasObject->AddComponent<CanvasGroup>();
    group.Interactable = false;
    Tap({150, 150});
    EXPECT_FALSE(b.Click());
    EXPECT_TRUE(clicks.empty());
    group.Interactable = true;

    // Down on the button, then the button is switched off before the finger comes up.
    engine.Module<Input>().FingerDown(0, {150, 150});
    // The press is delivered by this frame, and without it IsPressed would still be false. The
    // later release must clear the pressed state even though the button can no longer be clicked.
    engine.Frame(kDt);
    EXPECT_TRUE(b.IsPressed());
    b.SetInteractable(false);
    engine.Module<Input>().FingerUp(0, {150, 150});
    engine.Frame(kDt);
    EXPECT_FALSE(b.IsPressed());
    EXPECT_TRUE(clicks.empty());
}

TEST_F(UiTest, TopmostTargetTakesTheTap) {
    std::vector<std::string> clicks;
    Transform& root = canvasObject->transform();
    // Siblings created later lie on top. At (150, 150) both buttons are hit and "over" wins, while
    // (300, 300) is outside its 100 to 200 range and falls to "under".
    Button& under = AddButton("under", root, {0, 0}, {400, 400}, clicks);
    Button& over = AddButton("over", root, {100, 100}, {100, 100}, clicks);
    EXPECT_EQ(UiEvents::RaycastButton({150, 150}), &over);
    EXPECT_EQ(UiEvents::RaycastButton({300, 300}), &under);
    EXPECT_EQ(UiEvents::RaycastButton({900, 900}), nullptr);

    // A tap on the label of a button belongs to the button.
    RectTransform& label = AddRect("label", under.transform(), {250, 250}, {100, 40});
    auto& text = label.gameObject().AddComponent<Text>();
    // The label has no Button of its own, so the hit is passed up to the nearest one above it.
    text.RaycastTarget = true;
    EXPECT_EQ(UiEvents::RaycastButton({260, 260}), &under);

    // A panel drawn on top blocks the buttons under it...
    RectTransform& panel = AddRect("panel", root, {0, 0}, {1080, 1920});
    panel.gameObject().AddComponent<Image>();
    EXPECT_EQ(UiEvents::RaycastButton({150, 150}), nullptr);
    // ... unless it lets taps through, is invisible, or is not shown.
    auto& group = panel.gameObject().AddComponent<CanvasGroup>();
    // Each exemption is reset before the next is tried, so every check has a single cause. The
    // Image's RaycastTarget stays off afterwards, which keeps the panel out of the way for the
    // remaining checks.
    group.BlocksRaycasts = false;
    EXPECT_EQ(UiEvents::RaycastButton({150, 150}), &over);
    group.BlocksRaycasts = true;
    group.SetAlpha(0);
    EXPECT_EQ(UiEvents::RaycastButton({150, 150}), &over);
    group.SetAlpha(1);
    panel.gameObject().GetComponent<Image>()->RaycastTarget = false;
    EXPECT_EQ(UiEvents::RaycastButton({150, 150}), &over);

    // A disabled button on top blocks the one under it; a hidden one does not.
    over.SetInteractable(false);
    // A null result here means the tap was swallowed: the button still takes the hit but is not
    // offered as a target, and the search does not go on to "under".
    EXPECT_EQ(UiEvents::RaycastButton({150, 150}), nullptr);
    over.gameObject().SetActive(false);
    EXPECT_EQ(UiEvents::RaycastButton({150, 150}), &under);
    Tap({150, 150});
    EXPECT_EQ(clicks, (std::vector<std::string>{"under"}));
}

TEST_F(UiTest, FingersStillReachOtherSubscribersWhenTheyHitAButton) {
    std::vector<std::string> clicks;
    AddButton("b", canvasObject->transform(), {0, 0}, {200, 200}, clicks);
    // A button that takes a tap does not consume the finger events, so one tap must give one click
    // and also one down and one up here.
    int downs = 0, ups = 0;
    Input::OnFingerDown([&](const Finger&) { ++downs; });
    Input::OnFingerUp([&](const Finger&) { ++ups; });
    Tap({50, 50});
    EXPECT_EQ(clicks.size(), 1u);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
}

TEST_F(UiTest, CanvasGroupAlphaMultipliesDownTheHierarchy) {
    Transform& root = canvasObject->transform();
    RectTransform& a = AddRect("a", root, {0, 0}, {10, 10});
    RectTransform& b = AddRect("b", a.transform(), {0, 0}, {10, 10});
    RectTransform& c = AddRect("c", b.transform(), {0, 0}, {10, 10});
    // Only "a" and "c" get a group. "b" takes on 0.5 from its parent, and "c" ends at 0.5 * 0.4 =
    // 0.2.
    auto& ga = a.gameObject().AddComponent<CanvasGroup>();
    auto& gc = c.gameObject().AddComponent<CanvasGroup>();
    ga.SetAlpha(0.5f);
    gc.SetAlpha(0.4f);
    EXPECT_FLOAT_EQ(EffectiveAlpha(c.gameObject()), 0.2f);
    EXPECT_FLOAT_EQ(EffectiveAlpha(b.gameObject()), 0.5f);
    EXPECT_FLOAT_EQ(EffectiveAlpha(*canvasObject), 1.f);
    // A disabled group drops out of the product, leaving "c" with its own 0.4.
    ga.SetEnabled(false);
    EXPECT_FLOAT_EQ(EffectiveAlpha(c.gameObject()), 0.4f);
    // Alpha is clamped to the range 0 to 1 when it is set.
    gc.SetAlpha(3.f);
    EXPECT_FLOAT_EQ(gc.Alpha(), 1.f);
    gc.SetAlpha(-1.f);
    EXPECT_FLOAT_EQ(gc.Alpha(), 0.f);
}

TEST_F(UiTest, UiTweensReachTheirEndAndDieWithTheirObject) {
    RectTransform& r = AddRect("r", canvasObject->transform(), {0, 0}, {10, 10});
    auto& g = r.gameObject().AddComponent<CanvasGroup>();
    TweenAlpha(g, 0.f, 0.25f).SetEase(Ease::InCubic);
    // The completion callback destroys the object that both tweens act on, so the references r and
    // g must not be used once the loop below has started; the test looks the object up by name
    // instead.
    TweenAnchoredPosition(r, {0, 50}, 0.25f).SetEase(Ease::OutCubic).OnComplete([&] {
        Destroy(r.gameObject());
    });
    engine.Frame(0.1f);
    EXPECT_GT(g.Alpha(), 0.f);
    EXPECT_LT(g.Alpha(), 1.f);
    // The limit of 20 frames, one second in all against a tween of a quarter second, turns an
    // object that is never destroyed into a failed check rather than an endless loop.
    for (int i = 0; i < 20 && engine.scene().Find("r"); ++i) engine.Frame(0.05f);
    EXPECT_EQ(engine.scene().Find("r"), nullptr);
}

TEST(TextWidth, EstimateGrowsWithTextAndSize) {
    EXPECT_FLOAT_EQ(Text::EstimateWidth("", 40, false), 0.f);
    float one = Text::EstimateWidth("1000", 40, false);
    // Four digits at 0.636 of the font size each: 4 * 0.636 * 40 = 101.76.
    EXPECT_NEAR(one, 4 * 0.636f * 40, 1e-3f);
    EXPECT_FLOAT_EQ(Text::EstimateWidth("1000", 80, false), 2 * one);
    EXPECT_GT(Text::EstimateWidth("1000", 40, true), one);
    // One advance per code point, not per byte.
    EXPECT_FLOAT_EQ(Text::EstimateWidth("\xC3\xA9", 10, false),
                    Text::EstimateWidth("\xE2\x82\xAC", 10, false));
}

// Taps look only into canvases: thousands of other objects, even one shaped like a button, are
// not walked, while canvases keep the hierarchy's order (a later one is on top) and the groups
// above them.
TEST_F(UiTest, TapsLookOnlyIntoCanvasesInHierarchyOrder) {
    std::vector<std::string> clicks;
    Scene& scene = engine.scene();
    for (int i = 0; i < 3000; ++i) {
        GameObject& o = scene.CreateObject("prop");
        scene.CreateObject("part", &o.transform());
    }
    Button& first = AddButton("first", canvasObject->transform(), {0, 0}, {400, 400}, clicks);
    GameObject& stray = scene.CreateObject("stray");
    // This button covers the whole screen and comes later in the hierarchy than the canvas, so it
    // would win the raycast if objects without a canvas above them were considered.
    AddButton("outside", stray.transform(), {0, 0}, {1080, 1920}, clicks);
    EXPECT_EQ(UiEvents::RaycastButton({100, 100}), &first) << "a button outside any canvas takes no tap";

    GameObject& holder = scene.CreateObject("holder");
    auto& group = holder.AddComponent<CanvasGroup>();
    GameObject& second = scene.CreateObject("Canvas2", &holder.transform());
    second.AddComponent<Canvas>();
    Button& top = AddButton("top", second.transform(), {50, 50}, {100, 100}, clicks);
    // The inner canvas is reachable both by itself and through "Canvas2". Its button at 300 to 350
    // overlaps "first" but not "top", so each probe point below singles out one winner.
    GameObject& inner = scene.CreateObject("Inner", &second.transform());
    inner.AddComponent<Canvas>();
    Button& innermost = AddButton("innermost", inner.transform(), {300, 300}, {50, 50}, clicks);
    EXPECT_EQ(UiEvents::RaycastButton({100, 100}), &top) << "the later canvas is on top";
    EXPECT_EQ(UiEvents::RaycastButton({320, 320}), &innermost) << "a nested canvas is walked once";
    EXPECT_EQ(UiEvents::RaycastButton({200, 200}), &first);
    canvasObject->transform().SetAsLastSibling();
    EXPECT_EQ(UiEvents::RaycastButton({100, 100}), &first);
    EXPECT_EQ(UiEvents::RaycastButton({320, 320}), &first);
    // "stray" was created before "holder", so moving the first canvas below it puts that canvas
    // behind "Canvas2" again. The order follows the whole hierarchy, not the canvases' creation
    // order.
    canvasObject->transform().SetParent(&stray.transform());
    EXPECT_EQ(UiEvents::RaycastButton({100, 100}), &top) << "under an object before the other canvas";
    EXPECT_EQ(UiEvents::RaycastButton({200, 200}), &first);
    group.SetAlpha(0);
    EXPECT_EQ(UiEvents::RaycastButton({100, 100}), &first) << "an invisible group above a canvas";
    group.SetAlpha(1);
    // Switching off the holder removes both canvases beneath it, so the point over "innermost"
    // falls through to "first".
    holder.SetActive(false);
    EXPECT_EQ(UiEvents::RaycastButton({320, 320}), &first);
    holder.SetActive(true);
    Tap({320, 320});
    EXPECT_EQ(clicks, (std::vector<std::string>{"innermost"}));
}
