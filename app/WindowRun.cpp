#include "app/WindowRun.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <thread>

#include "app/FrameLoop.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/input/Input.h"
#include "platform/render/gl/GlWindow.h"
#include "platform/render/gl/Renderer.h"

namespace {

// The game asks for a transparent pointer image to hide the pointer; other images are not
// drawn by the renderer, so the system arrow stays.
bool WantsHiddenPointer(const sk::CursorState& c) {
    if (!c.Visible) return true;
    std::string name = c.ImageName;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
    return name.find("transparent") != std::string::npos;
}

}  // namespace

int RunWindowed(sk::Engine& engine, const WindowOptions& options) {
    sk::GlWindowConfig cfg;
    cfg.Width = options.Width > 0 ? options.Width : 540;
    cfg.Height = options.Height > 0 ? options.Height : 960;
    cfg.Fullscreen = options.Fullscreen;
    cfg.Vsync = options.Vsync;
    cfg.Title = options.Title;
    cfg.Offscreen = options.Offscreen;
    std::string error;
    auto window = sk::GlWindow::Open(cfg, &error);
    if (!window) {
        sk::Log::Error("Window: " + error);
        return 1;
    }
    sk::Renderer renderer;
    if (!renderer.Ok()) {
        sk::Log::Error("Window: renderer: " + renderer.Error());
        return 1;
    }
    app::FrameLoop loop(engine, *window, renderer, options.AfterFrame);
    sk::Input& input = engine.Module<sk::Input>();

    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    bool pointerHidden = false;
    for (uint64_t frame = 0;; ++frame) {
        if (options.BeforePoll) options.BeforePoll(*window, frame);
        if (!loop.Poll()) break;

        auto now = Clock::now();
        float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        if (options.FrameTime) dt = options.FrameTime(dt);
        loop.Frame(dt);

        // The pointer image the game asked for in this frame, shown with the frame's picture.
        bool hide = WantsHiddenPointer(input.Cursor());
        if (hide != pointerHidden) {
            window->ShowCursor(!hide);
            pointerHidden = hide;
        }
        window->Swap();

        // Without vsync (not asked for, or not granted) the loop would spin as fast as it can:
        // hold it to the engine's target frame rate.
        // (A driven clock, as in tests, does not wait for the real one.)
        if (!window->VsyncActive() && !options.FrameTime) {
            int fps = engine.TargetFrameRate() > 0 ? engine.TargetFrameRate() : 60;
            auto due =
                now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
            auto after = Clock::now();
            if (after < due) std::this_thread::sleep_for(due - after);
        }
    }
    return 0;
}
