// The window's input path as a player's hand drives it: events go through the window's own
// event queue (SDL's offscreen driver where there is no display) into the game.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/Game.h"
#include "game/flow/MainGameManager.h"
#include "game/hole/PlayerController.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Screen.h"
#include "platform/input/Input.h"
#include "platform/render/gl/GlWindow.h"
#include "platform/ui/RectTransform.h"

namespace {

constexpr int kW = 270, kH = 480;
constexpr float kDt = 1.f / 60.f;

class WindowInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        sk::Log::SetEcho(false);
        app::Options options;
        options.Level = 1;
        options.Screenshot = "unused.png";  // keeps the player's settings out of it
        std::string error;
        game = app::Game::Create(options, error);
        ASSERT_TRUE(game) << error;
        sk::GlWindowConfig cfg;
        cfg.Width = kW;
        cfg.Height = kH;
        cfg.Offscreen = true;
        std::string why;
        window = sk::GlWindow::Open(cfg, &why);
        if (!window) GTEST_SKIP() << "no window: " << why;
        sk::Screen::SetSize(window->Width(), window->Height());
    }
    void TearDown() override {
        window.reset();
        game.reset();
        sk::Screen::SetSize(540, 960);
    }
    // One frame as the window run makes it: the window's events into the input, then the frame.
    void Frame() {
        window->Poll(&game->engine().Module<sk::Input>());
        game->engine().Frame(kDt);
    }
    // A window point (top-left origin, window points) of a named control's centre.
    void WindowPointOf(const char* name, int& x, int& y) {
        sk::GameObject* o = game->engine().scene().Find(name);
        ASSERT_NE(o, nullptr) << name;
        const sk::Vec2 c = o->GetComponent<sk::RectTransform>()->ScreenRect().Center();
        const float k = static_cast<float>(kW) / static_cast<float>(window->Width());
        x = static_cast<int>(c.x * k);
        y = static_cast<int>((static_cast<float>(window->Height()) - c.y) * k);
    }
    std::unique_ptr<app::Game> game;
    std::unique_ptr<sk::GlWindow> window;
};

// A press and the first move of the drag in one frame: the hole starts moving at once, towards
// the drag, and the finger held still there keeps it going.
TEST_F(WindowInputTest, PressAndMoveInOneFrameMovesTheHole) {
    if (IsSkipped() || HasFatalFailure()) return;
    for (int i = 0; i < 10; ++i) Frame();
    int sx = 0, sy = 0;
    WindowPointOf("StartButton", sx, sy);
    window->PostMouseButton(true, sx, sy);
    Frame();
    window->PostMouseButton(false, sx, sy);
    for (int i = 0; i < 30; ++i) Frame();
    ASSERT_TRUE(PlayerController::Instance);
    PlayerController& hole = *PlayerController::Instance;
    ASSERT_TRUE(MainGameManager::Instance() && MainGameManager::Instance()->GameStarted());

    const sk::Vec3 before = hole.transform().Position();
    const int x = kW / 2, y = kH / 2;
    window->PostMouseButton(true, x, y);
    window->PostMouseMotion(x + 60, y);  // to the right, in the same frame as the press
    Frame();
    EXPECT_GT(hole.GetTouchDragDistance(), 0.5f);
    for (int i = 0; i < 30; ++i) Frame();  // held still, away from where it went down
    const sk::Vec3 moved = hole.transform().Position() - before;
    EXPECT_GT(moved.x, 1.f) << "the hole stood still";
    EXPECT_NEAR(moved.z, 0.f, 0.3f);
    window->PostMouseButton(false, x + 60, y);
    Frame();
    EXPECT_FALSE(hole.GetIsTouchDown());
}

}  // namespace
