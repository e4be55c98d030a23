// The game in a browser page: the same Game as the desktop program, in the page's canvas, with
// the player's data in the browser's storage and one frame per browser frame.
// Depends on: app/ (Game, FrameLoop, dumps, replays), platform/web. Limits: one game per page;
// the page around it (shell.html, the service worker sw.js) is plain files served with it.
#include <emscripten/emscripten.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "app/Dump.h"
#include "app/FrameLoop.h"
#include "app/Game.h"
#include "app/GameStart.h"
#include "app/Headless.h"
#include "app/LayoutReport.h"
#include "app/ReplayRun.h"
#include "content/LevelFile.h"
#include "platform/audio/AudioDevice.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/input/Input.h"
#include "platform/render/gl/GlWindow.h"
#include "platform/render/gl/Renderer.h"
#include "platform/replay/ReplayRecorder.h"
#include "platform/services/Haptics.h"
#include "platform/web/WebPage.h"

namespace {

// The haptic impact: short enough to feel like a tap.
constexpr int kImpactMilliseconds = 15;

struct Page {
    std::unique_ptr<app::Game> game;
    std::unique_ptr<sk::GlWindow> window;
    std::unique_ptr<sk::Renderer> renderer;
    // Records the level being played, as a window run does (F9, the replay hook).
    sk::ReplayRecorder* recorder = nullptr;
    std::unique_ptr<app::FrameLoop> loop;
};

int Fail(const std::string& message) {
    sk::Log::Error(message);
    sk::WebPage::ShowError(message);
    return 1;
}

// Lives as long as the page: main() hands over to the browser's tasks.
Page page;
app::Options options;
std::unique_ptr<app::GameStart> start;

void CreateGame();
void StartDrawing();
void StartRenderer();
void PrepareText();
void FinishRenderer();
void Preload();
void StartFrames();

}  // namespace

int main() {
    options.DataDir = sk::WebPage::kDataDir;
    // `?level=N` in the page's address starts on the Nth level, as `--level N` does.
    // clang-format off
    const int level = EM_ASM_INT({
        var v = new URLSearchParams(location.search).get("level");
        if (v == null) return 0;
        var n = parseInt(v, 10);
        return String(n) == v && n > 0 && n < 10000 ? n : -1;
    });
    // clang-format on
    if (level < 0) return Fail("The page's address asks for a level that is not a number (?level=N).");
    if (level > 0) options.Level = level;
    // The game's own levels, preloaded: a replay of the page names them as a desktop run does.
    options.GameLevelsDir = sk::WebPage::kLevelsDir;
    // The level checks of past visits are kept with the player's data, so that a visit checks
    // only the files that changed since; the site's own checks of its levels (written when it
    // was built, preloaded by app/web/CMakeLists.txt) spare the first visit the checks too.
    setenv("XDG_CACHE_HOME", (std::string(sk::WebPage::kDataDir) + "/cache").c_str(), 1);
    options.ShippedLevelChecks = "/content/checked-levels";
    // The start in steps, each a task of its own behind the loading screen: the game and its
    // first scene, a piece a task; the canvas (the page's context, made while the program
    // downloaded); the renderer's shaders started; the fonts' glyphs, a few at a time, while
    // they compile; the first scene made ahead, a few milliseconds a task; the programs finished,
    // two a task; then the frames. The glyphs not rasterised by then (the whole of them is a
    // quarter of a second of work, which the loading screen does not wait for) follow a few at a
    // time between frames.
    start = app::StartRecordedGame(options, false);
    sk::WebPage::Later(CreateGame);
    return 0;
}

namespace {

// The game's creation, a piece per task (GameStart's steps: the levels, the store's opening in
// its phases, the engine, the names a level may not use, the first level's parse, its scene).
void CreateGame() {
    if (!start->Step()) {
        sk::WebPage::Later(CreateGame);
        return;
    }
    std::string error;
    page.game = start->Finish(error);
    start.reset();
    if (!page.game) {
        Fail("The game's files cannot be used: " + error);
        return;
    }
    page.recorder = page.game->engine().FindModule<sk::ReplayRecorder>();
    sk::WebPage::Later(StartDrawing);
}

// The browser's GPU process compiles the shaders while the page waits in short looks.
constexpr int kShaderLookMilliseconds = 10;
// How long a step of rasterising glyphs may run (a few glyphs): short enough that a step, with
// the glyph that ends it, stays under a quarter of a long task (50 ms) on a phone four times
// slower than a desktop, long enough for few of them.
constexpr double kGlyphStepMilliseconds = 5.0;
// How long a step of the first scene's preparation may run (Renderer::PreloadStep), for the same
// reason; a mesh made or uploaded may overrun it.
constexpr double kPreloadStepMilliseconds = 4.0;

void StartDrawing() {
    std::string error;
    page.window = sk::GlWindow::Open(sk::GlWindowConfig{}, &error);
    if (!page.window) {
        Fail(error);
        return;
    }
    sk::WebPage::Later(StartRenderer);
}

void StartRenderer() {
    page.renderer = std::make_unique<sk::Renderer>(sk::Renderer::StartOnly{});
    sk::WebPage::Later(PrepareText);
}

// Every glyph the page's fonts have (cut to the game's), a few at a time, so that no frame
// after the first few rasterises one: while the shaders compile, then between frames.
bool glyphsDone = false;
void PrepareText() {
    const double start = emscripten_get_now();
    while (!glyphsDone && emscripten_get_now() - start < kGlyphStepMilliseconds)
        glyphsDone = page.renderer->PrepareGlyphs(1);
    if (!page.loop) {
        sk::WebPage::Later(glyphsDone || page.renderer->BuildReady() ? Preload : PrepareText);
    } else if (!glyphsDone) {
        sk::WebPage::Later(PrepareText);
    }
}

void FinishRenderer() {
    if (!page.renderer->BuildReady()) {
        sk::WebPage::Later(FinishRenderer, kShaderLookMilliseconds);
        return;
    }
    if (!page.renderer->FinishBuildStep()) {
        sk::WebPage::Later(FinishRenderer);
        return;
    }
    if (!page.renderer->Ok()) {
        Fail("WebGL2 could not draw the game: " + page.renderer->Error());
        return;
    }
    sk::WebPage::Later(StartFrames);
}

// What the first frame would make (the first screen's glyphs, the scene's meshes), made ahead
// of it a few milliseconds a task, before the programs are finished: meanwhile the browser's GPU
// process compiles them, so that asking how they linked waits less (most where the browser
// cannot say when it is done, without KHR_parallel_shader_compile).
void Preload() {
    if (page.renderer->PreloadStep(page.game->engine().ActiveScene(), page.window->Width(),
                                   page.window->Height(), kPreloadStepMilliseconds))
        sk::WebPage::Later(FinishRenderer);
    else
        sk::WebPage::Later(Preload);
}

void StartFrames() {
    page.loop = std::make_unique<app::FrameLoop>(
        page.game->engine(), *page.window, *page.renderer, [](sk::Engine& engine) {
            std::string saved = app::SaveLevelReplayOnKey(engine, options, sk::WebPage::kDataDir, std::cout);
            // Kept in the browser's storage at once, not only at the next look for changes.
            if (!saved.empty()) sk::WebPage::SaveData();
            return saved;
        });
    // The sound device inside the player's first gesture, where browsers let it start (made
    // earlier, it would be refused with a warning; a sound played before makes it anyway).
    sk::WebPage::OnFirstGesture([] { page.game->engine().Module<sk::AudioDevice>(); });
    sk::Haptics::SetBackend([] { sk::WebPage::Vibrate(kImpactMilliseconds); });
    // For the page's tests: the headless runner's dump (its time the game's, as a replay counts
    // it), the replay of the level being played so far, the fingers down, and where a named
    // object is on the screen (pixels from the lower left).
    sk::WebPage::SetHook("dump",
                         [](const std::string&) { return app::DumpState(page.recorder->RunTime()).dump(); });
    sk::WebPage::SetHook("replay", [](const std::string&) {
        std::ostringstream text;
        if (std::optional<sk::Replay> r = app::LevelReplay(page.game->engine(), options))
            sk::WriteReplay(*r, text, app::kReplayFormat);
        return nlohmann::json(text.str()).dump();
    });
    sk::WebPage::SetHook("fingers", [](const std::string&) {
        return std::to_string(page.game->engine().Module<sk::Input>().ActiveFingers().size());
    });
    sk::WebPage::SetHook("pointOf", [](const std::string& name) {
        std::optional<sk::Vec2> p = app::ScreenPointOf(name);
        return p ? nlohmann::json::array({p->x, p->y}).dump() : std::string("null");
    });
    // Every label and button shown, for the layout checks of tests/web/layout-test.mjs.
    sk::WebPage::SetHook("layout",
                         [](const std::string&) { return app::LayoutReport(page.game->engine()).dump(); });
    // A page does not quit: it ends when the player closes the tab.
    sk::WebPage::Later([] {
        sk::WebPage::RunFrames([](float dt) {
            page.loop->Poll();
            page.loop->Frame(dt);
            static bool glyphsGoOn = false;
            if (!glyphsGoOn) {
                glyphsGoOn = true;
                sk::WebPage::Later(PrepareText);
            }
        });
    });
}

}  // namespace
