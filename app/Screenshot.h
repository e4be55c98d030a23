#pragma once
#include <functional>
#include <string>

namespace sk {
class Engine;
}

// A headless picture of the game: `Frames` fixed-step frames are run, the last one is drawn into
// an offscreen framebuffer of Width x Height and written as a PNG to `File`. No display is needed
// (SDL's offscreen driver on EGL with Mesa's software rasteriser).
struct ScreenshotOptions {
    std::string File;
    int Frames = 1;
    int Width = 540;
    int Height = 960;
    float FrameStep = 1.f / 60.f;
    // When set, the time of frame i (0-based) instead of FrameStep: a replay's recorded times.
    std::function<float(int)> FrameTime;
};

// `perFrame` (may be empty) runs before every frame, e.g. to feed scripted input. Returns the
// process exit code: 0 when the PNG was written, non-zero (with a logged reason) when no GL
// context could be made, the frame count is not positive or the file could not be written.
int RunScreenshot(sk::Engine& engine, const ScreenshotOptions& options,
                  std::function<void(sk::Engine&)> perFrame);
