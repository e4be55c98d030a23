#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Screen.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/gl/GlProgram.h"
#include "platform/render/gl/GlWindow.h"
#include "platform/render/gl/Renderer.h"
#include "platform/render/gl/SceneBatcher.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace {

using namespace sk;

constexpr int kW = 270;
constexpr int kH = 480;

// One offscreen GL ES context for the whole program; null (with the reason) where the machine
// has none, and the tests that need it skip.
GlWindow* Context(std::string* why) {
    static std::string reason;
    static std::unique_ptr<GlWindow> window = [] {
        GlWindowConfig cfg;
        cfg.Offscreen = true;
        cfg.Width = kW;
        cfg.Height = kH;
        return GlWindow::Open(cfg, &reason);
    }();
    if (why) *why = reason;
    return window.get();
}

#define REQUIRE_GL()                                                                       \
    do {                                                                                   \
        std::string why;                                                                   \
        if (!Context(&why)) GTEST_SKIP() << "no offscreen OpenGL ES 3.0 context: " << why; \
    } while (0)

MeshPtr Box(Vec3 size) {
    auto m = std::make_shared<Mesh>();
    Vec3 h = size * 0.5f;
    // Six faces, four corners each, counter-clockwise from outside.
    const Vec3 n[6] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (const Vec3& f : n) {
        Vec3 u = std::abs(f.y) > 0.5f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
        Vec3 v = glm::cross(f, u);
        uint32_t base = static_cast<uint32_t>(m->positions.size());
        for (Vec2 c : {Vec2(-1, -1), Vec2(1, -1), Vec2(1, 1), Vec2(-1, 1)}) {
            m->positions.push_back((f + u * c.x + v * c.y) * h);
            m->normals.push_back(f);
        }
        m->indices.insert(m->indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    return m;
}

// A flat disc (or annulus) in the x/z plane facing up.
MeshPtr Disc(float inner, float outer, int segments = 48) {
    auto m = std::make_shared<Mesh>();
    for (int i = 0; i < segments; ++i) {
        float a0 = 6.2831853f * i / segments, a1 = 6.2831853f * (i + 1) / segments;
        Vec3 d0(std::sin(a0), 0, std::cos(a0)), d1(std::sin(a1), 0, std::cos(a1));
        uint32_t b = static_cast<uint32_t>(m->positions.size());
        m->positions.insert(m->positions.end(), {d0 * inner, d0 * outer, d1 * outer, d1 * inner});
        m->normals.insert(m->normals.end(), 4, Vec3(0, 1, 0));
        m->indices.insert(m->indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    }
    return m;
}

// An open cylinder going down from y = 0 to -depth.
MeshPtr Wall(float radius, float depth, int segments = 32) {
    auto m = std::make_shared<Mesh>();
    for (int i = 0; i < segments; ++i) {
        float a0 = 6.2831853f * i / segments, a1 = 6.2831853f * (i + 1) / segments;
        Vec3 d0(std::sin(a0), 0, std::cos(a0)), d1(std::sin(a1), 0, std::cos(a1));
        uint32_t b = static_cast<uint32_t>(m->positions.size());
        m->positions.insert(m->positions.end(), {d0 * radius, d1 * radius, d1 * radius - Vec3(0, depth, 0),
                                                 d0 * radius - Vec3(0, depth, 0)});
        m->normals.insert(m->normals.end(), {-d0, -d1, -d1, -d0});
        m->indices.insert(m->indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    }
    return m;
}

struct Rgb {
    int r, g, b;
    int Luma() const { return (r * 30 + g * 59 + b * 11) / 100; }
};

Rgb At(const std::vector<uint8_t>& px, int x, int yFromBottom) {
    int y = kH - 1 - yFromBottom;  // pixels are stored top row first
    size_t i = (static_cast<size_t>(y) * kW + x) * 4;
    return {px[i], px[i + 1], px[i + 2]};
}

// A test world: ground, a hole in the middle, a camera looking down at it, a sun.
struct World {
    Engine engine;
    std::function<void(Scene&)> extra;
    MaterialPtr groundMat = std::make_shared<Material>("ground", Vec4(0.4f, 0.75f, 0.3f, 1.f));
    MaterialPtr unitMat = std::make_shared<Material>("lit", Vec4(0.9f, 0.3f, 0.2f, 1.f));
    MeshPtr unitMesh = Box({0.5f, 1.f, 0.5f});
    bool withHole = true;

    void Build() {
        Screen::SetSize(kW, kH);
        engine.LoadSceneNow(
            SceneDef{"render-test", [this](Scene& s) {
                         GameObject& ground = s.CreateObject("Ground");
                         ground.AddComponent<MeshRenderer>(Disc(0.f, 60.f), groundMat).SetCastShadow(false);
                         if (withHole) {
                             GameObject& hole = s.CreateObject("Hole");
                             auto& mask = s.CreateObject("Opening", &hole.transform());
                             mask.AddComponent<MeshRenderer>(Disc(0.f, 2.f),
                                                             std::make_shared<Material>("stencil_mask"));
                             auto& inside = s.CreateObject("Inside", &hole.transform());
                             auto insideMat =
                                 std::make_shared<Material>("stencil_inside", Vec4(0.1f, 0.07f, 0.05f, 1.f));
                             inside.AddComponent<MeshRenderer>(Wall(2.f, 4.f), insideMat);
                             auto& floor = s.CreateObject("Floor", &hole.transform());
                             floor.transform().SetLocalPosition({0.f, -4.f, 0.f});
                             floor.AddComponent<MeshRenderer>(Disc(0.f, 2.f), insideMat);
                         }
                         GameObject& cam = s.CreateObject("Camera");
                         cam.SetTag("MainCamera");
                         cam.AddComponent<Camera>();
                         Vec3 eye(0.f, 14.f, -6.f);
                         cam.transform().SetPosition(eye);
                         cam.transform().SetRotation(LookRotation(-eye));
                         GameObject& sun = s.CreateObject("Sun");
                         sun.transform().SetRotation(LookRotation(Vec3(-0.3f, -1.f, 0.4f)));
                         sun.AddComponent<DirectionalLight>();
                         if (extra) extra(s);
                     }});
        engine.Frame(1.f / 60.f);
    }

    void AddUnits(Scene& s, int count, Vec3 origin = Vec3(6.f, 0.5f, 4.f)) {
        GameObject& army = s.CreateObject("Army");
        for (int i = 0; i < count; ++i) {
            GameObject& u = s.CreateObject("Unit", &army.transform());
            u.transform().SetPosition(
                origin + Vec3(static_cast<float>(i % 40) * 0.3f, 0.f, static_cast<float>(i / 40) * 0.3f));
            u.AddComponent<MeshRenderer>(unitMesh, unitMat);
        }
    }
};

std::vector<uint8_t> Draw(Renderer& r, Scene* scene, RenderTarget& target) {
    r.Render(scene, kW, kH, target.Framebuffer());
    return target.ReadPixels();
}

TEST(RenderTest, ScreenshotHasTheWindowSizeAndShowsTheHoleDarkerThanTheGround) {
    REQUIRE_GL();
    World w;
    w.Build();
    Renderer r;
    ASSERT_TRUE(r.Ok()) << r.Error();
    RenderTarget target(kW, kH);
    ASSERT_TRUE(target.Ok());
    std::vector<uint8_t> px = Draw(r, w.engine.ActiveScene(), target);
    ASSERT_EQ(px.size(), static_cast<size_t>(kW) * kH * 4);

    // Not one flat colour.
    int distinct = 0;
    Rgb first = At(px, 0, 0);
    for (int y = 0; y < kH; y += 7)
        for (int x = 0; x < kW; x += 7) {
            Rgb c = At(px, x, y);
            if (std::abs(c.r - first.r) + std::abs(c.g - first.g) + std::abs(c.b - first.b) > 30) ++distinct;
        }
    EXPECT_GT(distinct, 50);

    // The opening, seen through the stencil, is darker than the ground beside it.
    Camera* cam = Camera::Main();
    ASSERT_NE(cam, nullptr);
    Vec3 centre = cam->WorldToScreenPoint(Vec3(0.f));
    Vec3 beside = cam->WorldToScreenPoint(Vec3(4.f, 0.f, 0.f));
    Rgb hole = At(px, static_cast<int>(centre.x), static_cast<int>(centre.y));
    Rgb grass = At(px, static_cast<int>(beside.x), static_cast<int>(beside.y));
    EXPECT_LT(hole.Luma() + 60, grass.Luma()) << "hole " << hole.Luma() << " ground " << grass.Luma();

    // The same picture written as a PNG has the window's size in its header.
    std::string path = ::testing::TempDir() + "render_test_shot.png";
    std::string error;
    ASSERT_TRUE(WritePng(path, kW, kH, px, &error)) << error;
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> head(24);
    in.read(reinterpret_cast<char*>(head.data()), 24);
    ASSERT_EQ(in.gcount(), 24);
    EXPECT_EQ(std::string(head.begin() + 1, head.begin() + 4), "PNG");
    auto be32 = [&](int at) {
        return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3];
    };
    EXPECT_EQ(be32(16), kW);
    EXPECT_EQ(be32(20), kH);
    std::remove(path.c_str());
}

TEST(RenderTest, WithoutTheMaskTheGroundCoversTheHole) {
    REQUIRE_GL();
    World w;
    w.withHole = false;
    w.Build();
    Renderer r;
    RenderTarget target(kW, kH);
    std::vector<uint8_t> px = Draw(r, w.engine.ActiveScene(), target);
    Vec3 centre = Camera::Main()->WorldToScreenPoint(Vec3(0.f));
    Vec3 beside = Camera::Main()->WorldToScreenPoint(Vec3(4.f, 0.f, 0.f));
    EXPECT_NEAR(At(px, int(centre.x), int(centre.y)).Luma(), At(px, int(beside.x), int(beside.y)).Luma(), 25);
}

TEST(RenderTest, UnitsSinkingIntoTheHoleAreSeenBelowTheGroundLine) {
    REQUIRE_GL();
    World w;
    w.extra = [&](Scene& s) {
        GameObject& sinking = s.CreateObject("Sinking");
        sinking.transform().SetPosition({0.f, -1.2f, 0.f});
        sinking.AddComponent<MeshRenderer>(w.unitMesh, w.unitMat);
        GameObject& buried = s.CreateObject("Buried");
        buried.transform().SetPosition({5.f, -1.2f, 0.f});
        buried.AddComponent<MeshRenderer>(w.unitMesh, w.unitMat);
    };
    w.Build();
    Renderer r;
    RenderTarget target(kW, kH);
    std::vector<uint8_t> px = Draw(r, w.engine.ActiveScene(), target);
    // Inside the opening the unit shows (red), under solid ground it does not.
    Vec3 a = Camera::Main()->WorldToScreenPoint(Vec3(0.f, -0.8f, 0.f));
    Vec3 b = Camera::Main()->WorldToScreenPoint(Vec3(5.f, -0.8f, 0.f));
    Rgb in = At(px, int(a.x), int(a.y));
    Rgb under = At(px, int(b.x), int(b.y));
    EXPECT_GT(in.r, in.g + 40) << in.r << "," << in.g << "," << in.b;
    EXPECT_GT(under.g, under.r) << under.r << "," << under.g << "," << under.b;
}

// The camera's fog: near ground keeps its colour, ground beyond the fog's end takes the fog's
// colour, and so does the sky at the horizon, so that the far edge of the ground meets the sky
// without a seam; overhead the sky is the clear colour's.
TEST(RenderTest, FogFadesFarGroundIntoTheFogColourThatTheSkyMeetsAtTheHorizon) {
    REQUIRE_GL();
    auto close = [](Rgb c, Vec3 want, int tolerance) {
        return std::abs(c.r - int(want.r * 255.f)) <= tolerance &&
               std::abs(c.g - int(want.g * 255.f)) <= tolerance &&
               std::abs(c.b - int(want.b * 255.f)) <= tolerance;
    };
    const Vec3 fog(1.f, 0.f, 1.f);
    World w;
    w.withHole = false;
    w.Build();
    Camera* cam = Camera::Main();
    ASSERT_NE(cam, nullptr);
    cam->FogColor = fog;
    cam->FogAmount = 1.f;
    cam->ClearColor = Vec4(0.2f, 0.4f, 0.8f, 1.f);
    Renderer r;
    RenderTarget target(kW, kH);

    // Looking down from 14 up: the top of the picture lies 23 away, the bottom 14.
    cam->FogStart = 15.5f;
    cam->FogEnd = 17.f;
    std::vector<uint8_t> px = Draw(r, w.engine.ActiveScene(), target);
    Rgb nearGround = At(px, kW / 2, 2), farGround = At(px, kW / 2, kH - 3);
    EXPECT_GT(nearGround.g, nearGround.r + 40) << nearGround.r << "," << nearGround.g << "," << nearGround.b;
    EXPECT_TRUE(close(farGround, fog, 6)) << farGround.r << "," << farGround.g << "," << farGround.b;

    // Looking level from 2 up over the 60-wide ground: just below and just above the horizon the
    // picture is the fog's colour; high up it is the sky's.
    cam->transform().SetPosition({0.f, 2.f, -6.f});
    cam->transform().SetRotation(LookRotation(Vec3(0.f, 0.f, 1.f)));
    cam->FogStart = 20.f;
    cam->FogEnd = 40.f;
    px = Draw(r, w.engine.ActiveScene(), target);
    Rgb below = At(px, kW / 2, kH / 2 - 3), above = At(px, kW / 2, kH / 2 + 3), top = At(px, kW / 2, kH - 2);
    EXPECT_TRUE(close(below, fog, 8)) << below.r << "," << below.g << "," << below.b;
    EXPECT_TRUE(close(above, fog, 8)) << above.r << "," << above.g << "," << above.b;
    EXPECT_TRUE(close(top, Vec3(cam->ClearColor) * 0.88f, 8)) << top.r << "," << top.g << "," << top.b;
}

TEST(RenderTest, DrawCallsDoNotGrowWithTheNumberOfUnits) {
    REQUIRE_GL();
    Renderer r;
    RenderTarget target(kW, kH);
    int calls[2] = {0, 0};
    int instances[2] = {0, 0};
    const int counts[2] = {10, 1000};
    for (int i = 0; i < 2; ++i) {
        World w;
        w.extra = [&, i](Scene& s) { w.AddUnits(s, counts[i]); };
        w.Build();
        r.Render(w.engine.ActiveScene(), kW, kH, target.Framebuffer());
        calls[i] = r.LastDrawCalls();
        instances[i] = r.LastStats().Instances;
    }
    EXPECT_EQ(instances[0], 10 + 4);  // units + ground + opening + inner wall + floor
    EXPECT_EQ(instances[1], 1000 + 4);
    EXPECT_EQ(calls[0], calls[1]);
    EXPECT_LE(calls[1], 8);
}

// A still scene looks the same on every frame, across the periodic drop of empty batches (the
// frame that dropped them once showed only the sky). A batch that went empty is dropped then;
// the others keep drawing.
TEST(RenderTest, StillSceneDrawsTheSameFrameAcrossTheDropOfEmptyBatches) {
    REQUIRE_GL();
    World w;
    GameObject* glow = nullptr;
    w.extra = [&](Scene& s) {
        w.AddUnits(s, 20);
        GameObject& g = s.CreateObject("Glow");
        g.transform().SetPosition({-4.f, 0.5f, 2.f});
        g.AddComponent<MeshRenderer>(w.unitMesh, std::make_shared<Material>("unlit", Vec4(1, 1, 0, 1)));
        glow = &g;
    };
    w.Build();
    Renderer r;
    RenderTarget target(kW, kH);
    Draw(r, w.engine.ActiveScene(), target);
    glow->SetActive(false);
    const std::vector<uint8_t> first = Draw(r, w.engine.ActiveScene(), target);
    const int batches = r.LastStats().Batches3D;
    int changed = 0, worst = 0, worstFrame = -1;
    for (int frame = 0; frame < 2 * SceneBatcher::kPurgePeriod + 20; ++frame) {
        std::vector<uint8_t> px = Draw(r, w.engine.ActiveScene(), target);
        int differing = 0;
        for (size_t i = 0; i < px.size(); i += 4)
            if (std::abs(px[i] - first[i]) + std::abs(px[i + 1] - first[i + 1]) +
                    std::abs(px[i + 2] - first[i + 2]) >
                6)
                ++differing;
        if (differing > 0) ++changed;
        if (differing > worst) {
            worst = differing;
            worstFrame = frame;
        }
        ASSERT_EQ(r.LastStats().Batches3D, batches) << "frame " << frame;
    }
    EXPECT_EQ(changed, 0) << "worst: frame " << worstFrame << " with " << worst << " pixels off";
    // The glow's batch was dropped; showing it again brings it back.
    glow->SetActive(true);
    Draw(r, w.engine.ActiveScene(), target);
    EXPECT_EQ(r.LastStats().Batches3D, batches + 1);
}

// The renderer keeps the GL state it set and does not set it again; two renderers taking turns on
// one context (the second built between the first one's frames, which binds buffers, vertex
// arrays and textures of its own) each still draw what they draw alone, a moving unit included.
TEST(RenderTest, KeptGlStateSkipsRepeatedCallsAndSurvivesAnotherRendererOnTheContext) {
    REQUIRE_GL();
    World w;
    GameObject* mover = nullptr;
    w.extra = [&](Scene& s) {
        w.AddUnits(s, 30);
        GameObject& g = s.CreateObject("Mover");
        g.AddComponent<MeshRenderer>(w.unitMesh, w.unitMat);
        mover = &g;
    };
    w.Build();
    ASSERT_NE(mover, nullptr);
    const Vec3 here(-3.f, 0.5f, -2.f), there(3.f, 0.5f, 3.f);
    RenderTarget target(kW, kH);
    Renderer a;
    ASSERT_TRUE(a.Ok()) << a.Error();
    mover->transform().SetPosition(here);
    const std::vector<uint8_t> atHere = Draw(a, w.engine.ActiveScene(), target);
    const int firstFrameCalls = a.LastStats().GlStateCalls;
    EXPECT_EQ(Draw(a, w.engine.ActiveScene(), target), atHere);
    // A still scene's next frame makes fewer state calls than the first: what is set stays set.
    EXPECT_LT(a.LastStats().GlStateCalls, firstFrameCalls);
    EXPECT_GT(a.LastStats().GlCallsSkipped, a.LastStats().GlStateCalls);
    mover->transform().SetPosition(there);
    const std::vector<uint8_t> atThere = Draw(a, w.engine.ActiveScene(), target);
    ASSERT_NE(atThere, atHere);

    Renderer b;
    ASSERT_TRUE(b.Ok()) << b.Error();
    mover->transform().SetPosition(here);
    EXPECT_EQ(Draw(a, w.engine.ActiveScene(), target), atHere)
        << "the first renderer after the second was built";
    mover->transform().SetPosition(there);
    EXPECT_EQ(Draw(b, w.engine.ActiveScene(), target), atThere) << "the second renderer";
    mover->transform().SetPosition(here);
    EXPECT_EQ(Draw(a, w.engine.ActiveScene(), target), atHere) << "the first renderer after the second drew";
}

TEST(RenderTest, HiddenAndDisabledRenderersAreNotDrawnAndSharedMeshesBatchByShader) {
    REQUIRE_GL();
    World w;
    GameObject* hidden = nullptr;
    MeshRenderer* disabled = nullptr;
    w.extra = [&](Scene& s) {
        w.AddUnits(s, 5);
        GameObject& h = s.CreateObject("Hidden");
        h.AddComponent<MeshRenderer>(w.unitMesh, w.unitMat);
        hidden = &h;
        GameObject& d = s.CreateObject("Disabled");
        disabled = &d.AddComponent<MeshRenderer>(w.unitMesh, w.unitMat);
        // The same mesh with another shader is another batch.
        GameObject& glow = s.CreateObject("Glow");
        glow.AddComponent<MeshRenderer>(w.unitMesh, std::make_shared<Material>("unlit", Vec4(1, 1, 0, 1)));
        // Renderers without a mesh are skipped, not drawn with garbage.
        s.CreateObject("Empty").AddComponent<MeshRenderer>(nullptr, w.unitMat);
    };
    w.Build();
    hidden->SetActive(false);
    disabled->SetEnabled(false);
    Renderer r;
    RenderTarget target(kW, kH);
    r.Render(w.engine.ActiveScene(), kW, kH, target.Framebuffer());
    EXPECT_EQ(r.LastStats().Instances, 5 + 1 + 4);
    // ground, mask, wall, floor, lit units, unlit glow
    EXPECT_EQ(r.LastStats().Batches3D, 6);
    hidden->SetActive(true);
    disabled->SetEnabled(true);
    r.Render(w.engine.ActiveScene(), kW, kH, target.Framebuffer());
    EXPECT_EQ(r.LastStats().Instances, 7 + 1 + 4);
}

TEST(RenderTest, CastersGetABlobShadowOnTheGroundButNotInTheHole) {
    REQUIRE_GL();
    World w;
    MeshRenderer* caster = nullptr;
    w.extra = [&](Scene& s) {
        // Standing on the ground, as units do.
        GameObject& o = s.CreateObject("Caster");
        o.transform().SetPosition({5.f, 0.5f, 3.f});
        caster = &o.AddComponent<MeshRenderer>(w.unitMesh, w.unitMat);
        GameObject& in = s.CreateObject("Sinking");
        in.transform().SetPosition({0.f, -1.5f, 0.f});
        in.AddComponent<MeshRenderer>(w.unitMesh, w.unitMat);
    };
    w.Build();
    Renderer r;
    RenderTarget target(kW, kH);
    std::vector<uint8_t> lit = Draw(r, w.engine.ActiveScene(), target);
    // One blob: the unit below the ground line is in the hole and casts none.
    EXPECT_EQ(r.LastStats().Shadows, 1);
    caster->SetCastShadow(false);
    std::vector<uint8_t> plain = Draw(r, w.engine.ActiveScene(), target);
    EXPECT_EQ(r.LastStats().Shadows, 0);
    long darker = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (At(lit, x, y).Luma() + 8 < At(plain, x, y).Luma()) ++darker;
    // The caster hides most of its blob; what shows is the rim around its foot.
    EXPECT_GT(darker, 25);
}

TEST(RenderTest, RingFillsClockwiseFromForwardOverItsProgress) {
    REQUIRE_GL();
    World w;
    MeshRenderer* ring = nullptr;
    w.withHole = false;
    w.extra = [&](Scene& s) {
        GameObject& o = s.CreateObject("Ring");
        o.transform().SetPosition({0.f, 0.05f, 0.f});
        ring = &o.AddComponent<MeshRenderer>(
            Disc(2.5f, 3.5f), std::make_shared<Material>("ring_overlay", Vec4(1.f, 0.1f, 0.8f, 1.f)));
        GameObject* cam = s.Find("Camera");
        // Straight down, +z up the screen.
        cam->transform().SetPosition({0.f, 20.f, 0.f});
        cam->transform().SetRotation(LookRotation(Vec3(0.f, -1.f, 0.f), Vec3(0.f, 0.f, 1.f)));
    };
    w.Build();
    ring->OwnMaterial().SetFloat("_Progress", 0.3f);
    Renderer r;
    RenderTarget target(kW, kH);
    std::vector<uint8_t> px = Draw(r, w.engine.ActiveScene(), target);
    Camera* cam = Camera::Main();
    auto sample = [&](float angleDeg) {
        // Clockwise on the screen from the top.
        float a = glm::radians(angleDeg);
        Vec3 screenTop = cam->WorldToScreenPoint(Vec3(0.f, 0.05f, 3.f));
        Vec3 centre = cam->WorldToScreenPoint(Vec3(0.f, 0.05f, 0.f));
        float rad = screenTop.y - centre.y;
        return At(px, int(centre.x + std::sin(a) * rad), int(centre.y + std::cos(a) * rad));
    };
    Rgb filled = sample(45.f), empty = sample(200.f);
    EXPECT_GT(filled.r, filled.g + 80) << "filled " << filled.r << "," << filled.g << "," << filled.b;
    EXPECT_LT(empty.r, empty.g + 40) << "empty " << empty.r << "," << empty.g << "," << empty.b;
}

TEST(RenderTest, ParticlesAreDrawnAsBillboards) {
    REQUIRE_GL();
    World w;
    ParticleSystem* ps = nullptr;
    w.extra = [&](Scene& s) {
        GameObject& fx = s.CreateObject("Fx");
        fx.transform().SetPosition({-4.f, 1.f, 2.f});
        ps = &fx.AddComponent<ParticleSystem>();
        ps->PlayOnAwake = false;
        ps->StartSpeed = 0.f;
        ps->StartLifetime = 5.f;
        ps->StartColor = {1.f, 1.f, 0.f, 1.f};
    };
    w.Build();
    ps->Emit(12);
    Renderer r;
    RenderTarget target(kW, kH);
    r.Render(w.engine.ActiveScene(), kW, kH, target.Framebuffer());
    EXPECT_EQ(r.LastStats().Particles, 12);
    int before = r.LastDrawCalls();
    ps->Emit(30);
    r.Render(w.engine.ActiveScene(), kW, kH, target.Framebuffer());
    EXPECT_EQ(r.LastStats().Particles, 42);
    EXPECT_EQ(r.LastDrawCalls(), before);
}

// The interface: a canvas with a panel and a label.
struct UiWorld : World {
    Text* label = nullptr;
    Image* panel = nullptr;
    CanvasGroup* group = nullptr;
    RectTransform* labelRect = nullptr;
    MaterialPtr buttonMat = std::make_shared<Material>("ui", Vec4(1.f));
    UiWorld() {
        extra = [this](Scene& s) {
            GameObject& canvas = s.CreateObject("Canvas");
            canvas.AddComponent<Canvas>();
            GameObject& p = s.CreateObject("Panel", &canvas.transform());
            auto& rt = p.AddComponent<RectTransform>();
            rt.SetAnchors({0.5f, 0.5f});
            rt.SetSizeDelta({800.f, 300.f});
            panel = &p.AddComponent<Image>();
            panel->Color = {0.1f, 0.4f, 1.f, 1.f};
            panel->Material = buttonMat;
            group = &p.AddComponent<CanvasGroup>();
            GameObject& l = s.CreateObject("Label", &p.transform());
            labelRect = &l.AddComponent<RectTransform>();
            labelRect->SetAnchorMin({0.f, 0.f});
            labelRect->SetAnchorMax({1.f, 1.f});
            labelRect->SetSizeDelta({0.f, 0.f});
            label = &l.AddComponent<Text>();
            label->FontSize = 120.f;
            label->Bold = true;
            label->Color = {1.f, 1.f, 1.f, 1.f};
        };
    }
};

int CountDiffering(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, RectF inside,
                   bool wantInside) {
    int n = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            bool in = inside.Contains({x + 0.5f, y + 0.5f});
            if (in != wantInside) continue;
            Rgb p = At(a, x, y), q = At(b, x, y);
            if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 24) ++n;
        }
    return n;
}

TEST(RenderTest, TextAppearsInsideItsRectangleOnly) {
    REQUIRE_GL();
    UiWorld w;
    w.Build();
    Renderer r;
    RenderTarget target(kW, kH);
    std::vector<uint8_t> blank = Draw(r, w.engine.ActiveScene(), target);
    w.label->SetText("$1.25K");
    std::vector<uint8_t> text = Draw(r, w.engine.ActiveScene(), target);
    RectF rect = w.labelRect->ScreenRect();
    EXPECT_GT(CountDiffering(blank, text, rect, true), 200);
    EXPECT_EQ(CountDiffering(blank, text, rect, false), 0);
    // Measuring goes through the real font while a renderer lives.
    EXPECT_GT(w.label->PreferredWidth(), 100.f);
}

// Made ahead in parts (a label's glyphs, the meshes) while the shaders compile, the first frame
// is the picture a renderer that made nothing ahead draws.
TEST(RenderTest, PreloadInPartsKeepsTheFirstFrameAsDrawnWithout) {
    REQUIRE_GL();
    UiWorld w;
    w.Build();
    w.label->SetText("Wave 3: 12");
    Renderer plain;
    RenderTarget target(kW, kH);
    std::vector<uint8_t> expected = Draw(plain, w.engine.ActiveScene(), target);
    // While its shaders compile, as the page does it.
    Renderer ahead(Renderer::StartOnly{});
    int calls = 1;
    while (!ahead.PreloadStep(w.engine.ActiveScene(), kW, kH, 0.0) && calls < 1000) ++calls;
    // One thing a call without time: each glyph, mesh and upload of its own.
    EXPECT_GT(calls, 10);
    EXPECT_LT(calls, 1000);
    EXPECT_TRUE(ahead.PreloadStep(w.engine.ActiveScene(), kW, kH, 0.0)) << "done stays done";
    ahead.FinishBuild();
    ASSERT_TRUE(ahead.Ok()) << ahead.Error();
    std::vector<uint8_t> drawn = Draw(ahead, w.engine.ActiveScene(), target);
    EXPECT_TRUE(drawn == expected) << CountDiffering(expected, drawn, RectF{0.f, 0.f, float(kW), float(kH)},
                                                     true)
                                   << " pixels differ";
}

// A canvas's images and labels, in either font, share one draw, and still cover one another in
// hierarchy order.
TEST(RenderTest, CanvasIsOneDrawWhateverItHoldsAndKeepsHierarchyOrder) {
    REQUIRE_GL();
    UiWorld w;
    w.Build();
    Scene& scene = *w.engine.ActiveScene();
    auto add = [&](const char* name, Vec2 lo, Vec2 hi) -> GameObject& {
        GameObject& o = scene.CreateObject(name, &w.panel->transform());
        auto& rt = o.AddComponent<RectTransform>();
        rt.SetAnchorMin(lo);
        rt.SetAnchorMax(hi);
        rt.SetSizeDelta({0.f, 0.f});
        return o;
    };
    w.labelRect->SetAnchorMin({0.f, 0.5f});  // the bold label in the upper half
    w.label->SetText("BOLD");
    Text& regular = add("Regular", {0.f, 0.f}, {1.f, 0.5f}).AddComponent<Text>();
    regular.FontSize = 100.f;
    regular.Color = {1.f, 1.f, 1.f, 1.f};
    Renderer r;
    RenderTarget target(kW, kH);
    std::vector<uint8_t> blank = Draw(r, &scene, target);
    const int calls = r.LastDrawCalls();
    const RectF upper = w.labelRect->ScreenRect();
    const RectF lower = regular.GetComponent<RectTransform>()->ScreenRect();
    regular.SetText("thin");
    std::vector<uint8_t> both = Draw(r, &scene, target);
    EXPECT_GT(CountDiffering(blank, both, lower, true), 100);
    EXPECT_EQ(r.LastDrawCalls(), calls);

    // More shapes of every kind, and an opaque card over the bold label: still one draw, and
    // the card hides the label drawn before it.
    for (int i = 0; i < 6; ++i) {
        const float x = 0.02f + 0.16f * static_cast<float>(i);
        Image& dot = add("Dot", {x, 0.02f}, {x + 0.1f, 0.12f}).AddComponent<Image>();
        dot.Shape = static_cast<Image::ShapeType>(i % 3);
        dot.Color = {1.f, 0.9f, 0.1f, 1.f};
    }
    Image& card = add("Card", {0.f, 0.5f}, {1.f, 1.f}).AddComponent<Image>();
    card.Color = {0.9f, 0.1f, 0.1f, 1.f};
    std::vector<uint8_t> covered = Draw(r, &scene, target);
    EXPECT_EQ(r.LastDrawCalls(), calls);
    w.label->SetText("");
    std::vector<uint8_t> noLabel = Draw(r, &scene, target);
    EXPECT_EQ(CountDiffering(covered, noLabel, upper, true), 0);
    EXPECT_GT(At(covered, static_cast<int>(upper.x + upper.width * 0.5f), static_cast<int>(upper.y + 4.f)).r,
              200);
}

TEST(RenderTest, CanvasGroupAlphaAndDisabledLook) {
    REQUIRE_GL();
    UiWorld w;
    w.Build();
    w.label->SetText("OK");
    Renderer r;
    RenderTarget target(kW, kH);
    RectF rect = w.labelRect->ScreenRect();
    int cx = static_cast<int>(rect.x + 6.f), cy = static_cast<int>(rect.y + 6.f);

    std::vector<uint8_t> normal = Draw(r, w.engine.ActiveScene(), target);
    Rgb blue = At(normal, cx, cy);
    EXPECT_GT(blue.b, blue.r + 100);

    // A disabled button: grey and dimmer.
    w.buttonMat->SetFloat("_Factor", 1.f);
    Rgb grey = At(Draw(r, w.engine.ActiveScene(), target), cx, cy);
    EXPECT_LT(std::abs(grey.b - grey.r), 40) << grey.r << "," << grey.g << "," << grey.b;
    EXPECT_LT(grey.Luma(), blue.Luma() + 30);
    // ... and still opaque: whatever lies behind it, a disabled card reads the same.
    const Vec4 groundColor = w.groundMat->Color();
    std::vector<uint8_t> overGreen = Draw(r, w.engine.ActiveScene(), target);
    w.groundMat->SetColor(Vec4(1.f, 0.1f, 0.9f, 1.f));
    std::vector<uint8_t> overPink = Draw(r, w.engine.ActiveScene(), target);
    w.groundMat->SetColor(groundColor);
    EXPECT_EQ(CountDiffering(overGreen, overPink, RectF{rect.x + 2.f, rect.y + 2.f, 20.f, 20.f}, true), 0);
    w.buttonMat->SetFloat("_Factor", 0.f);

    // Group alpha 0 hides the panel and its label; the picture is that of no UI at all.
    w.group->SetAlpha(0.f);
    std::vector<uint8_t> hidden = Draw(r, w.engine.ActiveScene(), target);
    w.panel->gameObject().SetActive(false);
    std::vector<uint8_t> none = Draw(r, w.engine.ActiveScene(), target);
    EXPECT_EQ(CountDiffering(hidden, none, RectF{0, 0, kW, kH}, true), 0);

    // Half alpha lands between the two.
    w.panel->gameObject().SetActive(true);
    w.group->SetAlpha(0.5f);
    Rgb half = At(Draw(r, w.engine.ActiveScene(), target), cx, cy);
    Rgb back = At(none, cx, cy);
    EXPECT_GT(half.b, back.b);
    EXPECT_LT(half.b, blue.b + 1);
    EXPECT_GT(std::abs(half.r - blue.r), 20);
}

// A program that does not build comes back as 0 with the log of what failed, named: the shader
// that did not compile (not the other), or the link when both compiled.
TEST(RenderTest, AProgramThatFailsNamesTheShaderOrLinkAndItsLog) {
    REQUIRE_GL();
    const char* goodVs =
        "#version 300 es\nout vec3 vA;\nvoid main() { vA = vec3(1.0); gl_Position = vec4(0.0); }\n";
    const char* goodFs =
        "#version 300 es\nprecision mediump float;\nin vec3 vA;\nout vec4 o;\n"
        "void main() { o = vec4(vA, 1.0); }\n";
    const char* badVs = "#version 300 es\nvoid main() { gl_Position = vec4(missingInVertex); }\n";
    const char* badFs =
        "#version 300 es\nprecision mediump float;\nout vec4 o;\n"
        "void main() { o = vec4(missingInFragment); }\n";
    const char* otherFs =
        "#version 300 es\nprecision mediump float;\nin vec4 vA;\nout vec4 o;\n"
        "void main() { o = vA; }\n";
    struct Case {
        const char *vs, *fs, *named, *notNamed, *inLog;
    } cases[] = {
        {badVs, goodFs, "vertex shader: ", "fragment shader: ", "missingInVertex"},
        {goodVs, badFs, "fragment shader: ", "vertex shader: ", "missingInFragment"},
        {goodVs, otherFs, "link: ", "vertex shader: ", "vA"},  // vA's types differ
    };
    for (const Case& c : cases) {
        std::string err;
        PendingProgram pending = StartProgram(c.vs, c.fs);
        while (!ProgramReady(pending)) {
        }
        EXPECT_EQ(FinishProgram(pending, err), 0u) << c.named;
        EXPECT_EQ(err.rfind(c.named, 0), 0u) << err;
        EXPECT_EQ(err.find(c.notNamed), std::string::npos) << err;
        EXPECT_NE(err.find(c.inLog), std::string::npos) << err;
        EXPECT_GT(err.size(), std::string(c.named).size() + 4) << "no log after the name: " << err;
    }
    std::string err;
    PendingProgram good = StartProgram(goodVs, goodFs);
    GLuint program = FinishProgram(good, err);
    EXPECT_NE(program, 0u);
    EXPECT_TRUE(err.empty()) << err;
    glDeleteProgram(program);
}

TEST(RenderTest, WritePngReportsAFileThatCannotBeWritten) {
    std::vector<uint8_t> px(4 * 4 * 4, 128);
    std::string error;
    EXPECT_FALSE(WritePng("/nonexistent-dir/x/shot.png", 4, 4, px, &error));
    EXPECT_NE(error.find("/nonexistent-dir/x/shot.png"), std::string::npos);
    EXPECT_FALSE(WritePng(::testing::TempDir() + "short.png", 4, 4, std::vector<uint8_t>(10), &error));
}

// The window's events: window coordinates (top-left origin) and normalized touches become fingers
// in bottom-left pixels; touch-made mouse events are dropped; Escape and closing quit.
TEST(GlWindowTest, EventsBecomeFingersAndKeysInBottomLeftPixels) {
    REQUIRE_GL();
    GlWindow& win = *Context(nullptr);
    Engine engine;
    Input& input = engine.Module<Input>();
    const float w = static_cast<float>(win.Width()), h = static_cast<float>(win.Height());

    ASSERT_TRUE(win.PostMouseButton(true, 10, 20));
    // The same press synthesized from a touch: ignored, the touch comes as a finger.
    ASSERT_TRUE(win.PostMouseButton(true, 200, 200, /*fromTouch=*/true));
    ASSERT_TRUE(win.PostTouch(GlWindow::TouchPhase::Down, 7, 0.25f, 0.75f));
    ASSERT_TRUE(win.PostKeyDown(Key::P));

    GlWindow::Events ev = win.Poll(&input);
    EXPECT_FALSE(ev.Quit);
    input.BeginFrame();
    ASSERT_EQ(input.ActiveFingers().size(), 2u);
    const Finger& mouse = input.ActiveFingers()[0];
    EXPECT_EQ(mouse.Index, Input::kMouseFingerId);
    EXPECT_FLOAT_EQ(mouse.ScreenPosition.x, 10.f);
    EXPECT_FLOAT_EQ(mouse.ScreenPosition.y, h - 20.f);
    const Finger& touch = input.ActiveFingers()[1];
    EXPECT_EQ(touch.Index, 7);
    EXPECT_FLOAT_EQ(touch.ScreenPosition.x, 0.25f * w);
    EXPECT_FLOAT_EQ(touch.ScreenPosition.y, 0.25f * h);
    EXPECT_TRUE(input.KeyDown(Key::P));

    // Motion of a touch-made mouse is dropped too; the real mouse moves and lifts.
    ASSERT_TRUE(win.PostMouseMotion(300, 300, /*fromTouch=*/true));
    ASSERT_TRUE(win.PostMouseMotion(30, 40));
    ASSERT_TRUE(win.PostMouseButton(false, 30, 40));
    win.Poll(&input);
    std::vector<Vec2> ups;
    int token = input.SubscribeUp([&](const Finger& f) { ups.push_back(f.ScreenPosition); });
    input.BeginFrame();
    input.RemoveSubscription(token);
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_FLOAT_EQ(ups[0].x, 30.f);
    EXPECT_FLOAT_EQ(ups[0].y, h - 40.f);

    ASSERT_TRUE(win.PostKeyDown(Key::P));
    ASSERT_TRUE(win.PostKeyDown(Key::Escape));
    EXPECT_TRUE(win.Poll(&input).Quit);
    ASSERT_TRUE(win.PostQuit());
    EXPECT_TRUE(win.Poll(nullptr).Quit);
}

}  // namespace

// The main camera: the first active one tagged "MainCamera" in the hierarchy, else the first
// active one; the cameras' own list must give the same answer as a search of the scene.
TEST(CameraMain, PicksTheTaggedActiveCameraElseTheFirstActive) {
    Log::SetEcho(false);
    Engine engine;
    Camera *a = nullptr, *b = nullptr, *c = nullptr;
    engine.LoadSceneNow(SceneDef{"Cams", [&](Scene& s) {
                                     a = &s.CreateObject("a").AddComponent<Camera>();
                                     GameObject& holder = s.CreateObject("holder");
                                     b = &s.CreateObject("b", &holder.transform()).AddComponent<Camera>();
                                     c = &s.CreateObject("c").AddComponent<Camera>();
                                 }});
    struct Case {
        const char* what;
        std::function<void()> change;
        Camera** expected;
    };
    Camera* none = nullptr;
    const std::vector<Case> cases = {
        {"untagged: the first in the hierarchy", [] {}, &a},
        {"c tagged", [&] { c->gameObject().SetTag("MainCamera"); }, &c},
        {"b tagged too: the first tagged in the hierarchy", [&] { b->gameObject().SetTag("MainCamera"); },
         &b},
        {"b's parent off", [&] { b->transform().Parent()->gameObject().SetActive(false); }, &c},
        {"c disabled: no tagged one left", [&] { c->SetEnabled(false); }, &a},
        {"a off too", [&] { a->gameObject().SetActive(false); }, &none},
        {"c destroyed, b back",
         [&] {
             Destroy(c->gameObject());
             engine.Frame(1.f / 60);
             b->transform().Parent()->gameObject().SetActive(true);
         },
         &b},
    };
    for (const Case& k : cases) {
        k.change();
        EXPECT_EQ(Camera::Main(), *k.expected) << k.what;
    }
}
