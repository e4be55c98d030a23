// The game in a browser page: the same Game as the desktop program, in the page's canvas, with
// the player's data in the browser's storage and one frame per browser frame.
#include <memory>
#include <optional>
#include <string>

#include "app/Dump.h"
#include "app/Game.h"
#include "app/Headless.h"
#include "platform/audio/AudioDevice.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Screen.h"
#include "platform/input/Input.h"
#include "platform/render/gl/GlWindow.h"
#include "platform/render/gl/Renderer.h"
#include "platform/services/Haptics.h"
#include "platform/web/WebPage.h"

namespace {

// The haptic impact: short enough to feel like a tap.
constexpr int kImpactMilliseconds = 15;

struct Page {
    std::unique_ptr<app::Game> game;
    std::unique_ptr<sk::GlWindow> window;
    std::unique_ptr<sk::Renderer> renderer;
    double runTime = 0;
};

int Fail(const std::string& message) {
    sk::Log::Error(message);
    sk::WebPage::ShowError(message);
    return 1;
}

}  // namespace

int main() {
    // Lives as long as the page: main() hands over to the browser and is never left.
    static Page page;
    app::Options options;
    options.DataDir = sk::WebPage::kDataDir;
    options.LevelsDir = sk::WebPage::kLevelsDir;
    std::string error;
    page.game = app::Game::Create(options, error);
    if (!page.game) return Fail("The game's files cannot be used: " + error);
    page.window = sk::GlWindow::Open(sk::GlWindowConfig{}, &error);
    if (!page.window) return Fail(error);
    page.renderer = std::make_unique<sk::Renderer>();
    if (!page.renderer->Ok()) return Fail("WebGL2 could not draw the game: " + page.renderer->Error());

    sk::Screen::SetSize(page.window->Width(), page.window->Height());
    // The sound device now, not at the first sound: browsers start it only inside a player's
    // gesture, so it must exist when the first tap comes.
    page.game->engine().Module<sk::AudioDevice>();
    sk::Haptics::SetBackend([] { sk::WebPage::Vibrate(kImpactMilliseconds); });
    // For the page's tests: the headless runner's dump, and where a named object is on the screen
    // (pixels from the lower left).
    sk::WebPage::SetHook("dump", [](const std::string&) { return app::DumpState(page.runTime).dump(); });
    sk::WebPage::SetHook("pointOf", [](const std::string& name) {
        std::optional<sk::Vec2> p = app::ScreenPointOf(name);
        return p ? nlohmann::json::array({p->x, p->y}).dump() : std::string("null");
    });
    sk::WebPage::RunFrames([](float dt) {
        sk::Engine& engine = page.game->engine();
        sk::GlWindow::Events ev = page.window->Poll(&engine.Module<sk::Input>());
        if (ev.Resized) sk::Screen::SetSize(page.window->Width(), page.window->Height());
        // The engine cuts stalls to its longest frame itself.
        engine.Frame(dt);
        page.runTime += dt;
        page.renderer->Render(engine.ActiveScene(), page.window->Width(), page.window->Height(), 0);
    });
}
