/*
 * Turns window events into engine input and a screen size, then advances the engine and draws the
 * result; Poll called before Frame lets that frame see the fresh input.
 */
#include "app/FrameLoop.h"

#include <utility>

#include "platform/core/Engine.h"
#include "platform/core/Screen.h"
#include "platform/input/Input.h"
#include "platform/render/gl/GlWindow.h"
#include "platform/render/gl/Renderer.h"

namespace app {

FrameLoop::FrameLoop(sk::Engine& engine, sk::GlWindow& window, sk::Renderer& renderer, AfterFrame afterFrame)
    : m_Engine(engine), m_Window(window), m_Renderer(renderer), m_AfterFrame(std::move(afterFrame)) {
    sk::Screen::SetSize(m_Window.Width(), m_Window.Height());
}

bool FrameLoop::Poll() {
    sk::GlWindow::Events ev = m_Window.Poll(&m_Engine.Module<sk::Input>());
    if (ev.Resized) sk::Screen::SetSize(m_Window.Width(), m_Window.Height());
    return !ev.Quit;
}

void FrameLoop::Frame(float dt) {
    m_Engine.Frame(dt);
    // Calling an empty std::function throws, hence the test. The step sees the state the engine
    // has just reached, before it is drawn.
    if (m_AfterFrame) m_Notice.Show(m_AfterFrame(m_Engine));
    const int w = m_Window.Width(), h = m_Window.Height();
    m_Renderer.Render(m_Engine.ActiveScene(), w, h, 0);
    m_Notice.Draw(m_Renderer, w, h);
}

}  // namespace app
