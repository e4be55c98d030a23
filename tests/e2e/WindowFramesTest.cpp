// The game drawn into a window frame after frame, as a player sees it: the screenshot path draws
// only its last frame, so faults that show on one frame in many need this.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/Bot.h"
#include "app/Game.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Screen.h"
#include "platform/render/gl/GlWindow.h"
#include "platform/render/gl/Renderer.h"

namespace {

// Share of the picture that looks like sky (blue over red and green).
double SkyShare(const std::vector<uint8_t>& px) {
    size_t sky = 0, all = px.size() / 4;
    for (size_t i = 0; i < px.size(); i += 4)
        if (px[i + 2] > px[i + 1] + 8 && px[i + 2] > px[i] + 8) ++sky;
    return all ? static_cast<double>(sky) / static_cast<double>(all) : 1.0;
}

// A bot plays the first level from the menu through the fight into the end screen; every one of
// 1,000 frames in a row, drawn into the window, shows the ground (a frame that lost its batches
// shows sky from edge to edge).
TEST(WindowFramesTest, ThousandFramesInARowAllShowTheGround) {
    constexpr int kW = 135, kH = 240;  // a quarter of the phone screen keeps the test quick
    sk::Log::SetEcho(false);
    app::Options options;
    options.Level = 1;
    options.Screenshot = "unused.png";  // keeps the player's settings out of it
    std::string error;
    auto game = app::Game::Create(options, error);
    ASSERT_TRUE(game) << error;
    sk::GlWindowConfig cfg;
    cfg.Width = kW;
    cfg.Height = kH;
    cfg.Offscreen = true;
    std::string why;
    auto window = sk::GlWindow::Open(cfg, &why);
    if (!window) GTEST_SKIP() << "no OpenGL ES 3.0 window: " << why;
    sk::Renderer renderer;
    ASSERT_TRUE(renderer.Ok()) << renderer.Error();
    sk::Screen::SetSize(kW, kH);

    app::Bot bot(1, false);
    sk::Engine& engine = game->engine();
    double worst = 0.0;
    int worstFrame = -1, blank = 0;
    for (int frame = 0; frame < 1000; ++frame) {
        bot.Step();
        engine.Frame(1.f / 60.f);
        renderer.Render(engine.ActiveScene(), kW, kH, 0);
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
    EXPECT_GT(renderer.LastStats().Instances, 100);
    sk::Screen::SetSize(540, 960);
}

}  // namespace
