/*
 * Runs the engine for a given number of frames without a visible window and writes the final state
 * as a PNG. The options are checked first, then the offscreen context, renderer and framebuffer
 * are made, and only then do frames run. The exit code tells which stage failed: 2 for bad
 * options, 3 for the GL setup, 4 for writing the file.
 */
#include "app/Screenshot.h"

#include <string>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Screen.h"
#include "platform/render/gl/GlWindow.h"
#include "platform/render/gl/Renderer.h"

int RunScreenshot(sk::Engine& engine, const ScreenshotOptions& options,
                  std::function<void(sk::Engine&)> perFrame) {
    if (options.File.empty()) {
        sk::Log::Error("Screenshot: no output file given");
        return 2;
    }
    if (options.Frames <= 0) {
        sk::Log::Error("Screenshot: the frame count must be positive, got " + std::to_string(options.Frames));
        return 2;
    }
    if (options.Width <= 0 || options.Height <= 0 || options.Width > 8192 || options.Height > 8192) {
        sk::Log::Error("Screenshot: bad picture size " + std::to_string(options.Width) + "x" +
                       std::to_string(options.Height));
        return 2;
    }
    sk::GlWindowConfig cfg;
    cfg.Width = options.Width;
    cfg.Height = options.Height;
    cfg.Offscreen = true;
    std::string error;
    // The renderer and target below need this context, so it is opened first and must live until
    // the pixels are read.
    auto context = sk::GlWindow::Open(cfg, &error);
    if (!context) {
        sk::Log::Error("Screenshot: no offscreen OpenGL ES 3.0 context: " + error);
        return 3;
    }
    // Made before the frames run, so that labels measure themselves with the real font.
    sk::Renderer renderer;
    if (!renderer.Ok()) {
        sk::Log::Error("Screenshot: renderer: " + renderer.Error());
        return 3;
    }
    sk::RenderTarget target(options.Width, options.Height);
    if (!target.Ok()) {
        sk::Log::Error("Screenshot: cannot make an offscreen framebuffer");
        return 3;
    }
    // Set before the first frame, so that the game runs at the picture's size.
    sk::Screen::SetSize(options.Width, options.Height);
    // A step of zero or less falls back to 1/60 s; FrameTime, when given, overrides both.
    float step = options.FrameStep > 0.f ? options.FrameStep : 1.f / 60.f;
    for (int i = 0; i < options.Frames; ++i) {
        if (perFrame) perFrame(engine);
        engine.Frame(options.FrameTime ? options.FrameTime(i) : step);
    }
    // Drawn once, after the last frame; the earlier ones only advance the game.
    renderer.Render(engine.ActiveScene(), options.Width, options.Height, target.Framebuffer());
    if (!sk::WritePng(options.File, options.Width, options.Height, target.ReadPixels(), &error)) {
        sk::Log::Error("Screenshot: " + error);
        return 4;
    }
    sk::Log::Info("Screenshot: wrote " + options.File + " (" + std::to_string(options.Width) + "x" +
                  std::to_string(options.Height) + ", " + std::to_string(renderer.LastDrawCalls()) +
                  " draw calls)");
    return 0;
}
