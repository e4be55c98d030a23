// The game drawn into a window frame after frame, as a player sees it: the screenshot path draws
// only its last frame, so faults that show on one frame in many need this.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/Bot.h"
#include "app/Game.h"
#include "game/flow/MainGameManager.h"
#include "game/hole/PlayerController.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Screen.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "platform/render/gl/GlWindow.h"
#include "platform/render/gl/Renderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"

namespace {

// Share of the picture that looks like sky (blue over red and green).
double SkyShare(const std::vector<uint8_t>& px) {
    size_t sky = 0, all = px.size() / 4;
    for (size_t i = 0; i < px.size(); i += 4)
        if (px[i + 2] > px[i + 1] + 8 && px[i + 2] > px[i] + 8) ++sky;
    return all ? static_cast<double>(sky) / static_cast<double>(all) : 1.0;
}

// Level 1 and a window of kW x kH (SDL's offscreen driver where there is no display) with a
// renderer; skipped where the machine has no GL ES 3.0.
class WindowFramesTest : public ::testing::Test {
protected:
    void Open(int width, int height) {
        sk::Log::SetEcho(false);
        app::Options options;
        options.Level = 1;
        options.Screenshot = "unused.png";  // keeps the player's settings out of it
        std::string error;
        game = app::Game::Create(options, error);
        ASSERT_TRUE(game) << error;
        sk::GlWindowConfig cfg;
        cfg.Width = width;
        cfg.Height = height;
        cfg.Offscreen = true;
        std::string why;
        window = sk::GlWindow::Open(cfg, &why);
        if (!window) GTEST_SKIP() << "no OpenGL ES 3.0 window: " << why;
        renderer = std::make_unique<sk::Renderer>();
        ASSERT_TRUE(renderer->Ok()) << renderer->Error();
        sk::Screen::SetSize(width, height);
    }
    void TearDown() override {
        renderer.reset();
        window.reset();
        game.reset();
        sk::Screen::SetSize(540, 960);
    }
    std::unique_ptr<app::Game> game;
    std::unique_ptr<sk::GlWindow> window;
    std::unique_ptr<sk::Renderer> renderer;
};

// A bot plays the first level from the menu through the fight into the end screen; every one of
// 1,000 frames in a row, drawn into the window, shows the ground (a frame that lost its batches
// shows sky from edge to edge).
TEST_F(WindowFramesTest, ThousandFramesInARowAllShowTheGround) {
    constexpr int kW = 90, kH = 160;  // a sixth of the phone screen keeps the test quick
    Open(kW, kH);
    if (IsSkipped() || HasFatalFailure()) return;
    app::Bot bot(1, false);
    sk::Engine& engine = game->engine();
    double worst = 0.0;
    int worstFrame = -1, blank = 0;
    for (int frame = 0; frame < 1000; ++frame) {
        bot.Step();
        engine.Frame(1.f / 60.f);
        renderer->Render(engine.ActiveScene(), kW, kH, 0);
        std::vector<uint8_t> px = sk::ReadFramebuffer(0, kW, kH);
        window->Swap();
        double share = SkyShare(px);
        if (share > 0.6) ++blank;
        if (share > worst) {
            worst = share;
            worstFrame = frame;
        }
    }
    EXPECT_EQ(blank, 0) << "most sky: " << worst << " on frame " << worstFrame;
    EXPECT_GT(renderer->LastStats().Instances, 100);
}

}  // namespace

namespace {

// Rows in the lower half much lighter than the rows a few pixels above and below: a crack in
// the ground with the sky behind it.
std::vector<int> LightSeams(const std::vector<uint8_t>& px, int w, int h) {
    auto luma = [&](int y) {
        double s = 0.0;
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            s += 0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2];
        }
        return s / w;
    };
    std::vector<double> rows(h);
    for (int y = 0; y < h; ++y) rows[y] = luma(y);
    std::vector<int> seams;
    for (int y = h / 2; y < h; ++y)
        if (rows[y] > std::max(rows[std::max(0, y - 4)], rows[std::min(h - 1, y + 4)]) + 8.0)
            seams.push_back(y);
    return seams;
}

// The ground seen from just outside its near end, low, as a camera far behind the hole sees
// it: the field's edge closes onto the land around it without a light crack.
TEST_F(WindowFramesTest, TheFieldsEdgeShowsNoCrackFromOutside) {
    constexpr int kW = 270, kH = 480;
    Open(kW, kH);
    if (IsSkipped() || HasFatalFailure()) return;
    sk::RenderTarget target(kW, kH);
    ASSERT_TRUE(target.Ok());
    sk::Engine& engine = game->engine();
    engine.Frame(1.f / 60.f);
    sk::Camera* cam = sk::Camera::Main();
    ASSERT_NE(cam, nullptr);
    // The ground alone, without the menu over it.
    for (sk::Canvas* canvas : engine.ActiveScene()->FindObjectsOfType<sk::Canvas>())
        canvas->gameObject().SetActive(false);
    // Level 1's field runs from z = -40 to 40.
    for (float back : {1.5f, 2.5f, 4.f}) {
        SCOPED_TRACE(testing::Message() << back << " behind the field");
        const sk::Vec3 eye(0.f, 2.f, -40.f - back);
        cam->transform().SetPosition(eye);
        cam->transform().SetRotation(sk::LookRotation(sk::Vec3(0.f, -0.5f, 1.f)));
        renderer->Render(engine.ActiveScene(), kW, kH, target.Framebuffer());
        std::vector<uint8_t> px = target.ReadPixels();
        if (const char* dir = std::getenv("SK_TEST_SHOTS"))
            sk::WritePng(std::string(dir) + "/edge" + std::to_string(static_cast<int>(back * 10.f)) + ".png",
                         kW, kH, px, nullptr);
        std::vector<int> seams = LightSeams(px, kW, kH);
        EXPECT_TRUE(seams.empty()) << "first light row at y " << (seams.empty() ? -1 : seams.front());
    }
}

}  // namespace

namespace {

// The window's input path as a player's hand drives it: events through the window's own queue.
// A press and the first move of the drag in one frame: the hole starts moving at once, towards
// the drag, and the finger held still there keeps it going.
TEST_F(WindowFramesTest, PressAndMoveInOneFrameMovesTheHole) {
    constexpr int kW = 270, kH = 480;
    Open(kW, kH);
    if (IsSkipped() || HasFatalFailure()) return;
    sk::Engine& engine = game->engine();
    auto frame = [&] {
        window->Poll(&engine.Module<sk::Input>());
        engine.Frame(1.f / 60.f);
    };
    // Window points (top-left origin) from drawable pixels (bottom-left origin).
    const float k = static_cast<float>(kW) / static_cast<float>(window->Width());
    for (int i = 0; i < 10; ++i) frame();
    sk::GameObject* start = engine.scene().Find("StartButton");
    ASSERT_NE(start, nullptr);
    const sk::Vec2 c = start->GetComponent<sk::RectTransform>()->ScreenRect().Center();
    const int sx = static_cast<int>(c.x * k),
              sy = static_cast<int>((static_cast<float>(window->Height()) - c.y) * k);
    window->PostMouseButton(true, sx, sy);
    frame();
    window->PostMouseButton(false, sx, sy);
    for (int i = 0; i < 30; ++i) frame();
    ASSERT_TRUE(MainGameManager::Instance() && MainGameManager::Instance()->GameStarted());
    PlayerController& hole = *PlayerController::Instance;

    const sk::Vec3 before = hole.transform().Position();
    const int x = kW / 2, y = kH / 2;
    window->PostMouseButton(true, x, y);
    window->PostMouseMotion(x + 60, y);  // to the right, in the same frame as the press
    frame();
    EXPECT_GT(hole.GetTouchDragDistance(), 0.5f);
    for (int i = 0; i < 30; ++i) frame();  // held still, away from where it went down
    const sk::Vec3 moved = hole.transform().Position() - before;
    EXPECT_GT(moved.x, 1.f) << "the hole stood still";
    EXPECT_NEAR(moved.z, 0.f, 0.3f);
    window->PostMouseButton(false, x + 60, y);
    frame();
    EXPECT_FALSE(hole.GetIsTouchDown());
}

}  // namespace
