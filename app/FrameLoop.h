#pragma once
#include <functional>
#include <string>

#include "app/ScreenNotice.h"

// One frame of the game on a screen, the same in the desktop window and on the web page: the
// window's events into the game's input, the screen's size after a resize, the engine's frame,
// the step after it (F9's replay save, whose line becomes the on-screen notice), and the picture
// with the notice over it. Depends on the engine, the GL window and the renderer.
// Left to the caller, because they differ: the clock and its pacing, the pointer image, the
// buffer swap (a browser presents the canvas by itself) and what a quit means.

namespace sk {
class Engine;
class GlWindow;
class Renderer;
}  // namespace sk

namespace app {

class FrameLoop {
public:
    // After the engine's frame: a line to show on screen for a while (empty: none).
    using AfterFrame = std::function<std::string(sk::Engine&)>;

    // Sets the screen to the window's size. The engine, window and renderer must outlive the loop.
    FrameLoop(sk::Engine& engine, sk::GlWindow& window, sk::Renderer& renderer, AfterFrame afterFrame);

    // The window's events into the input, and the screen's new size after a resize. False when
    // the window asks to close (closed, or Escape).
    bool Poll();
    // The engine's frame of `dt` seconds (it cuts stalls itself), the after-frame step, then the
    // scene and the notice drawn at the window's size.
    void Frame(float dt);

private:
    sk::Engine& m_Engine;
    sk::GlWindow& m_Window;
    sk::Renderer& m_Renderer;
    AfterFrame m_AfterFrame;
    ScreenNotice m_Notice;
};

}  // namespace app
