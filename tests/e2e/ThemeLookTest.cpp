// The settings of a level as a player sees them: each draws its own ground and sky and fades the
// far field into its fog; scenery never covers the hole's opening, whatever its size; and the
// setting changes nothing but the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/Game.h"
#include "content/LevelFile.h"
#include "content/art/SceneryClearance.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Screen.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/gl/GlWindow.h"
#include "platform/render/gl/Renderer.h"
#include "platform/ui/Canvas.h"
#include "tests/e2e/AppRun.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Rgb {
    int r, g, b;
    int Distance(Rgb o) const { return std::abs(r - o.r) + std::abs(g - o.g) + std::abs(b - o.b); }
};

Rgb Pixel(const std::vector<uint8_t>& px, int w, int h, int x, int yFromBottom) {
    size_t i = (static_cast<size_t>(h - 1 - yFromBottom) * w + x) * 4;
    return {px[i], px[i + 1], px[i + 2]};
}

Rgb ToRgb(sk::Vec3 c) {
    return {static_cast<int>(c.r * 255.f + 0.5f), static_cast<int>(c.g * 255.f + 0.5f),
            static_cast<int>(c.b * 255.f + 0.5f)};
}

// Level 1 in a setting, written as `level01.json` in a folder of its own (the same scene name in
// every setting), with `props` in place of its own when given.
fs::path ThemedLevel(const std::string& theme, const json& props = nullptr) {
    // A fixed field (the first level as it once shipped), so that the campaign's tuning never
    // moves the stretches of ground the pictures are taken of.
    json level = json::parse(std::ifstream(fs::path(SK_SOURCE_DIR) / "tests/e2e/levels/themed-field.json"));
    level["theme"] = theme;
    if (!props.is_null()) {
        level["props"] = props;
        // Units off the hole's path along z = -10, so that the path is the props'.
        json units = json::array();
        for (const json& u : level["units"])
            if (std::abs(u["position"][2].get<float>() + 10.f) > 4.f) units.push_back(u);
        level["units"] = units;
    }
    fs::path dir = fs::path(testing::TempDir()) / ("theme-" + theme + (props.is_null() ? "" : "-props"));
    fs::create_directories(dir);
    std::ofstream(dir / "level01.json") << level.dump(1);
    return dir / "level01.json";
}

// A game on a level file, drawn offscreen when the machine has GL ES 3.0.
class ThemeLookTest : public ::testing::Test {
protected:
    static constexpr int kW = 135, kH = 240;

    void Start(const fs::path& level) {
        sk::Log::SetEcho(false);
        app::Options options;
        options.LevelFile = level;
        options.Screenshot = "unused.png";  // keeps the player's settings out of it
        std::string error;
        game.reset();
        game = app::Game::Create(options, error);
        ASSERT_TRUE(game) << error;
        game->engine().Frame(1.f / 60.f);
    }
    bool OpenGl() {
        sk::GlWindowConfig cfg;
        cfg.Width = kW;
        cfg.Height = kH;
        cfg.Offscreen = true;
        std::string why;
        window = sk::GlWindow::Open(cfg, &why);
        if (!window) return false;
        renderer = std::make_unique<sk::Renderer>();
        target = std::make_unique<sk::RenderTarget>(kW, kH);
        return renderer->Ok() && target->Ok();
    }
    // The scene from `eye` towards `at`, without the interface.
    std::vector<uint8_t> Look(sk::Vec3 eye, sk::Vec3 at) {
        sk::Scene& scene = *game->engine().ActiveScene();
        for (sk::Canvas* canvas : scene.FindObjectsOfType<sk::Canvas>())
            canvas->gameObject().SetActive(false);
        sk::Camera* cam = sk::Camera::Main();
        cam->transform().SetPosition(eye);
        cam->transform().SetRotation(sk::LookRotation(at - eye));
        renderer->Render(&scene, kW, kH, target->Framebuffer());
        return target->ReadPixels();
    }
    void TearDown() override {
        target.reset();
        renderer.reset();
        window.reset();
        game.reset();
    }
    std::unique_ptr<app::Game> game;
    std::unique_ptr<sk::GlWindow> window;
    std::unique_ptr<sk::Renderer> renderer;
    std::unique_ptr<sk::RenderTarget> target;
};

// Seen from above, each setting's field has a colour of its own; seen from beyond the fog's end,
// the far edge of the field is the fog's colour, which the sky takes at the horizon.
TEST_F(ThemeLookTest, EachSettingDrawsItsOwnGroundAndFadesTheFarFieldIntoItsFog) {
    if (!OpenGl()) GTEST_SKIP() << "no OpenGL ES 3.0";
    std::vector<Rgb> grounds, skies;
    for (LevelTheme theme : kLevelThemes) {
        SCOPED_TRACE(ToString(theme));
        Start(ThemedLevel(ToString(theme)));
        if (HasFatalFailure()) return;
        // Straight down at an empty stretch of level 1's field, between its groups of units.
        std::vector<uint8_t> px = Look({0.f, 6.f, 20.f}, {0.f, 0.f, 20.01f});
        grounds.push_back(Pixel(px, kW, kH, kW / 2, kH / 2));
        // Level 1's field ends at z = 45; from 209 away, level with its middle.
        const sk::Camera& cam = *sk::Camera::Main();
        ASSERT_LE(cam.FogEnd, 209.f);
        px = Look({0.f, 40.f, -160.f}, {0.f, 0.f, 45.f});
        Rgb edge = Pixel(px, kW, kH, kW / 2, kH / 2);
        EXPECT_LE(edge.Distance(ToRgb(cam.FogColor)), 24)
            << edge.r << "," << edge.g << "," << edge.b << " against the fog's " << ToRgb(cam.FogColor).r
            << "," << ToRgb(cam.FogColor).g << "," << ToRgb(cam.FogColor).b;
        skies.push_back(Pixel(px, kW, kH, kW / 2, kH - 2));
        if (const char* dir = std::getenv("SK_TEST_SHOTS")) {
            sk::WritePng(std::string(dir) + "/far-" + ToString(theme) + ".png", kW, kH, px, nullptr);
            // The field's side and the land beyond it.
            px = Look({34.f, 10.f, -22.f}, {16.f, 0.f, 0.f});
            sk::WritePng(std::string(dir) + "/side-" + ToString(theme) + ".png", kW, kH, px, nullptr);
        }
    }
    for (size_t i = 0; i < grounds.size(); ++i)
        for (size_t j = i + 1; j < grounds.size(); ++j) {
            EXPECT_GT(grounds[i].Distance(grounds[j]), 60)
                << ToString(kLevelThemes[i]) << " and " << ToString(kLevelThemes[j]) << " share a ground";
            EXPECT_GT(skies[i].Distance(skies[j]), 30)
                << ToString(kLevelThemes[i]) << " and " << ToString(kLevelThemes[j]) << " share a sky";
        }
}

// Props along the hole's path, one of each kind, passed over by the opening at three sizes (and
// along the field's edge, past the scenery round it): in no frame does a prop drawn as usual have
// a vertex over the opening; what the opening reaches is drawn as ground (never inside an
// opening) or not at all, and shows again once the opening has moved on.
TEST_F(ThemeLookTest, SceneryIsNeverDrawnOverTheOpeningAtAnySize) {
    json props = json::array();
    float x = -16.f;
    for (const std::string& kind : PropKinds()) {
        props.push_back({{"kind", kind}, {"position", {x, 0, -10}}});
        x += 4.5f;
    }
    Start(ThemedLevel("night", props));
    if (HasFatalFailure()) return;
    // As when a window or a screenshot draws the game; no picture is needed here.
    sk::Screen::DrawnScope drawn;
    sk::Engine& engine = game->engine();
    sk::Scene& scene = *engine.ActiveScene();
    sk::GameObject* hole = scene.Find("Hole");
    ASSERT_NE(hole, nullptr);
    auto* clearance = scene.FindObjectOfType<art::SceneryClearance>();
    ASSERT_NE(clearance, nullptr);
    ASSERT_GT(clearance->SceneryCount(), PropKinds().size() + 50);

    int covered = 0, checks = 0;
    auto check = [&](sk::Vec3 at, float scale) {
        hole->transform().SetPosition(at);
        hole->transform().SetLocalScale(sk::Vec3(scale));
        engine.Frame(1.f / 60.f);
        const sk::Vec2 centre(at.x, at.z);
        for (size_t i = 0; i < clearance->SceneryCount(); ++i) {
            const sk::MeshRenderer& r = clearance->RendererOf(i);
            if (!r.Enabled() || r.SharedMaterial()->Shader() == "ground") continue;
            sk::Mesh& mesh = *r.GetMesh();
            mesh.Ensure();
            const sk::Mat4 world = r.transform().LocalToWorld();
            for (const sk::Vec3& p : mesh.positions) {
                const sk::Vec3 w = sk::Vec3(world * sk::Vec4(p, 1.f));
                ++checks;
                if (glm::length(sk::Vec2(w.x, w.z) - centre) < scale) {
                    ++covered;
                    const sk::Transform* prop = r.transform().Parent()->Parent();
                    ADD_FAILURE() << r.gameObject().Name() << " of " << prop->gameObject().Name() << " at "
                                  << prop->Position().x << ", " << prop->Position().z
                                  << " drawn over the opening of scale " << scale << " at " << at.x << ", "
                                  << at.z;
                    return;
                }
            }
        }
    };
    for (float scale : {1.f, 2.5f, 4.5f}) {
        for (float px = -19.f; px <= 19.f; px += 0.5f) check({px, 0.f, -10.f}, scale);
        // Along the side, as far out as the walls let the hole go.
        for (float pz = -38.f; pz <= 44.f; pz += 1.f) check({20.f - 0.3f * scale, 0.f, pz}, scale);
        if (covered) break;
    }
    EXPECT_GT(checks, 100000);

    // Moved away, every prop is drawn as usual again.
    check({0.f, 0.f, -30.f}, 1.f);
    for (size_t i = 0; i < clearance->SceneryCount(); ++i)
        EXPECT_EQ(clearance->StateOf(i), art::SceneryClearance::State::Shown) << i;
}

// In the picture: a crate under the middle of the opening is not seen there (the hole's dark inside
// is), and the same crate with the hole away is.
TEST_F(ThemeLookTest, APropUnderTheOpeningIsNotDrawnOverIt) {
    json props = json::array({{{"kind", "PropCrate"}, {"position", {8, 0, -10}}, {"scale", {2, 2, 2}}}});
    Start(ThemedLevel("grass", props));
    if (HasFatalFailure()) return;
    if (!OpenGl()) GTEST_SKIP() << "no OpenGL ES 3.0";
    sk::Engine& engine = game->engine();
    sk::GameObject* hole = engine.ActiveScene()->Find("Hole");
    ASSERT_NE(hole, nullptr);
    auto luma = [](Rgb c) { return (c.r * 30 + c.g * 59 + c.b * 11) / 100; };
    Rgb seen[2];
    for (int away = 0; away < 2; ++away) {
        hole->transform().SetPosition(away ? sk::Vec3(-8.f, 0.f, -10.f) : sk::Vec3(8.f, 0.f, -10.f));
        hole->transform().SetLocalScale(sk::Vec3(2.f));
        for (int f = 0; f < 3; ++f) engine.Frame(1.f / 60.f);
        std::vector<uint8_t> px = Look({8.f, 16.f, -16.f}, {8.f, 0.6f, -10.f});
        seen[away] = Pixel(px, kW, kH, kW / 2, kH / 2);
    }
    EXPECT_LT(luma(seen[0]), 60) << seen[0].r << "," << seen[0].g << "," << seen[0].b;
    EXPECT_GT(luma(seen[1]), luma(seen[0]) + 60) << seen[1].r << "," << seen[1].g << "," << seen[1].b;
}

// The bot plays level 1 in every setting: the dumps are the same, byte for byte.
TEST(ThemeRunTest, TheSettingChangesNothingTheGameDoes) {
    std::string first;
    for (LevelTheme theme : kLevelThemes) {
        const fs::path level = ThemedLevel(ToString(theme));
        AppRun r = RunApp({"--headless", "--bot", "--seed", "3", "--level-file", level.string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_FALSE(r.dumps.empty());
        std::string dump = r.last().dump();
        // The file's folder differs; its name, and so the scene's, does not.
        for (size_t at; (at = dump.find(level.parent_path().string())) != std::string::npos;)
            dump.erase(at, level.parent_path().string().size());
        if (first.empty())
            first = dump;
        else
            EXPECT_EQ(dump, first) << ToString(theme);
    }
}

}  // namespace
