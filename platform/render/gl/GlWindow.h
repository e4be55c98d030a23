#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/input/Key.h"

namespace sk {

class Input;

struct GlWindowConfig {
    int Width = 540;
    int Height = 960;
    bool Fullscreen = false;
    bool Vsync = true;
    bool Resizable = true;
    std::string Title;  // the game names its window
    // No display: SDL's offscreen driver on EGL (Mesa's software rasteriser on a machine
    // without a GPU). SDL_VIDEODRIVER is set to "offscreen" unless the caller chose one.
    bool Offscreen = false;
};

// An SDL window with a current OpenGL ES 3.0 context (depth and stencil buffers), or an
// offscreen one. One per process at a time. The web build's is the page's canvas with WebGL2
// (platform/web/GlWindow.cpp).
class GlWindow {
public:
    // Null with `error` set when SDL, the window or the GL ES 3.0 context cannot be made.
    static std::unique_ptr<GlWindow> Open(const GlWindowConfig& config, std::string* error);
    ~GlWindow();
    GlWindow(const GlWindow&) = delete;
    GlWindow& operator=(const GlWindow&) = delete;

    // Drawable size in pixels.
    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    void Swap();
    void ToggleFullscreen();
    bool Fullscreen() const { return m_Fullscreen; }
    // Whether swapping waits for the display (vsync asked for and granted).
    bool VsyncActive() const { return m_Vsync; }
    // Shows or hides the system pointer.
    void ShowCursor(bool show);

    // What the window's events asked for since the last poll.
    struct Events {
        bool Quit = false;     // window closed or Escape
        bool Resized = false;  // Width()/Height() changed
    };
    // Pumps SDL's events: mouse and touch become finger events, keys key presses on `input`
    // (may be null); F11 toggles full screen. Positions are converted to pixels with the
    // origin at the bottom-left corner.
    Events Poll(Input* input);

    // Synthetic events, queued as the operating system would deliver them and read by the next
    // Poll(), so tests and replays go through the same path as a player's hands. Each returns
    // false if the event could not be queued.
    // The primary mouse button at window coordinates (top-left origin, before the conversion to
    // drawable pixels). `fromTouch`: the twin the system makes of a touch, which Poll drops.
    bool PostMouseButton(bool down, int x, int y, bool fromTouch = false);
    bool PostMouseMotion(int x, int y, bool fromTouch = false);
    enum class TouchPhase { Down, Move, Up };
    // A touch at a position normalized to the window (0..1, top-left origin).
    bool PostTouch(TouchPhase phase, std::int64_t fingerId, float x, float y);
    bool PostKeyDown(Key key);
    bool PostQuit();

private:
    GlWindow() = default;
    void UpdateSize();

    void* m_Window = nullptr;   // SDL_Window*
    void* m_Context = nullptr;  // SDL_GLContext
    int m_Width = 0, m_Height = 0;
    bool m_Fullscreen = false;
    bool m_MouseDown = false;
    bool m_Vsync = false;
};

}  // namespace sk
