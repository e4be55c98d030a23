#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace sk {
class Engine;
class GlWindow;
}  // namespace sk

// How the desktop window opens. Portrait by default, like a phone held upright.
struct WindowOptions {
    int Width = 540;
    int Height = 960;
    bool Fullscreen = false;
    bool Vsync = true;
    std::string Title = "Sinkhole Siege";
    // No display: SDL's offscreen driver (tests drive such a window with synthetic events).
    bool Offscreen = false;
    // Before each frame's events are read (frame counts from 0): tests post synthetic events.
    std::function<void(sk::GlWindow&, uint64_t frame)> BeforePoll;
    // The frame time to run with, given the measured one: tests vary it at will. The loop then
    // runs as fast as it can.
    std::function<float(float measured)> FrameTime;
    // After each frame: returns a notice to show on screen for a while (empty: none).
    std::function<std::string(sk::Engine&)> AfterFrame;
};

// Opens the window and runs frames on the real clock until the window is closed or Escape is
// pressed. The engine must have its first scene loaded. Returns the process exit code (non-zero
// when no window or GL ES 3.0 context could be made; the reason is logged).
int RunWindowed(sk::Engine& engine, const WindowOptions& options);
