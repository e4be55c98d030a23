#pragma once
#include <string>

namespace sk {
class Engine;
}

// How the desktop window opens. Portrait by default, like a phone held upright.
struct WindowOptions {
    int Width = 540;
    int Height = 960;
    bool Fullscreen = false;
    bool Vsync = true;
    std::string Title = "Sinkhole Siege";
};

// Opens the window and runs frames on the real clock until the window is closed or Escape is
// pressed. The engine must have its first scene loaded. Returns the process exit code (non-zero
// when no window or GL ES 3.0 context could be made; the reason is logged).
int RunWindowed(sk::Engine& engine, const WindowOptions& options);
