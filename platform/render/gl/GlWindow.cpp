/*
 * Opens an SDL window with an OpenGL ES context and turns SDL's events into finger and key input.
 * Poll drains SDL's queue, converts positions to drawable pixels with the origin at the bottom
 * left, and hands them to Input, while quit and resize requests go back to the caller. The Post
 * methods put synthetic events on the same queue, so they take effect only at the next Poll.
 * m_MouseDown lives across polls and ties a mouse press to its later moves and release.
 */
#include "platform/render/gl/GlWindow.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/input/Input.h"

namespace sk {
namespace {

// SDL keycodes and our keys, both ways: runs of consecutive codes that map to consecutive keys.
// Where two codes give one key (both Enter keys), the first listed is the one posted.
struct KeyRun {
    // A run covers the codes First to First + Count - 1, and the keys from FirstKey on must be
    // consecutive in the same order.
    SDL_Keycode First;
    Key FirstKey;
    int Count;
};
constexpr KeyRun kKeyRuns[] = {
    {SDLK_a, Key::A, 26},
    {SDLK_0, Key::Num0, 10},
    {SDLK_F1, Key::F1, 12},
    {SDLK_ESCAPE, Key::Escape, 1},
    {SDLK_SPACE, Key::Space, 1},
    {SDLK_RETURN, Key::Return, 1},
    {SDLK_KP_ENTER, Key::Return, 1},
    {SDLK_LEFT, Key::Left, 1},
    {SDLK_RIGHT, Key::Right, 1},
    {SDLK_UP, Key::Up, 1},
    {SDLK_DOWN, Key::Down, 1},
};

// Adds the code's offset in its run to the run's first key: SDLK_c is SDLK_a + 2 and gives the key
// two after Key::A. Codes outside the table give nothing.
std::optional<Key> MapKey(SDL_Keycode k) {
    for (const KeyRun& r : kKeyRuns)
        if (k >= r.First && k < r.First + r.Count)
            return static_cast<Key>(static_cast<int>(r.FirstKey) + (k - r.First));
    return std::nullopt;
}

// The inverse of MapKey, searched in table order, so Key::Return gives SDLK_RETURN and not the
// keypad's code.
std::optional<SDL_Keycode> SdlKeycode(Key key) {
    int i = static_cast<int>(key);
    for (const KeyRun& r : kKeyRuns) {
        int first = static_cast<int>(r.FirstKey);
        if (i >= first && i < first + r.Count) return r.First + (i - first);
    }
    return std::nullopt;
}

// SDL returns 1 when the event was queued, 0 when an event filter dropped it and a negative number
// on failure; the last two both count as not queued.
bool Push(SDL_Event& e) {
    return SDL_PushEvent(&e) == 1;
}

// Touch ids are 64-bit and may be negative; the input module wants small non-negative ints
// (the mouse uses -1).
int TouchId(SDL_FingerID id) {
    // Made unsigned before the remainder, so the result lies in 0 to 999999 and never meets the
    // mouse's -1. Id 1234567 becomes 234567.
    return static_cast<int>(static_cast<uint64_t>(id) % 1000000u);
}

}  // namespace

std::unique_ptr<GlWindow> GlWindow::Open(const GlWindowConfig& config, std::string* error) {
    auto fail = [&](const std::string& what) -> std::unique_ptr<GlWindow> {
        if (error) *error = what + ": " + SDL_GetError();
        return nullptr;
    };
    if (config.Offscreen) {
        // Offscreen rendering goes through EGL; the caller may still pick another driver.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    }
    // A touch also makes mouse events marked SDL_TOUCH_MOUSEID, which Poll filters out, while the
    // mouse makes no finger events. So one press reaches the input once.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return fail("SDL video init failed");
    // With no display SDL falls back to its offscreen driver, and a game window would run
    // unseen for ever: say so instead.
    if (!config.Offscreen) {
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && (std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy")) {
            // No GlWindow exists yet whose destructor would shut SDL down, so it is done here.
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
            if (error)
                *error =
                    "no display to open a window on (is DISPLAY or WAYLAND_DISPLAY set?); "
                    "use --headless or --screenshot FILE to run without one";
            return nullptr;
        }
    }

    // SDL reads these attributes when it creates the window and the context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    // With high DPI allowed, the drawable can have more pixels than the window has points, which
    // is why Poll scales mouse positions.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (config.Resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (config.Fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (config.Offscreen) flags |= SDL_WINDOW_HIDDEN;

    std::unique_ptr<GlWindow> w(new GlWindow());
    SDL_Window* win = SDL_CreateWindow(config.Title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       config.Width, config.Height, flags);
    if (!win) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return fail("cannot create the window");
    }
    w->m_Window = win;
    SDL_GLContext ctx = SDL_GL_CreateContext(win);
    if (!ctx) {
        // The error text is copied before the window is destroyed, since the destructor's SDL
        // calls could replace it.
        std::string why = std::string("cannot create an OpenGL ES 3.0 context: ") + SDL_GetError();
        w.reset();
        if (error) *error = why;
        return nullptr;
    }
    w->m_Context = ctx;
    SDL_GL_MakeCurrent(win, ctx);
    if (!config.Offscreen) {
        // The swap interval belongs to the current context, so this follows SDL_GL_MakeCurrent.
        // m_Vsync becomes true only if vsync was asked for and SDL accepted it; offscreen it stays
        // false.
        w->m_Vsync = config.Vsync && SDL_GL_SetSwapInterval(1) == 0;
        if (!config.Vsync) SDL_GL_SetSwapInterval(0);
    }
    w->m_Fullscreen = config.Fullscreen;
    w->UpdateSize();
    // If SDL reports no drawable size, the requested size stands in, so that Width() and Height()
    // do not start at zero.
    if (w->m_Width <= 0 || w->m_Height <= 0) {
        w->m_Width = config.Width;
        w->m_Height = config.Height;
    }
    return w;
}

GlWindow::~GlWindow() {
    // The context goes before the window it was made for.
    if (m_Context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_Context));
    if (m_Window) SDL_DestroyWindow(static_cast<SDL_Window*>(m_Window));
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void GlWindow::UpdateSize() {
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(m_Window), &m_Width, &m_Height);
}

void GlWindow::Swap() {
    SDL_GL_SwapWindow(static_cast<SDL_Window*>(m_Window));
}

void GlWindow::ToggleFullscreen() {
    m_Fullscreen = !m_Fullscreen;
    SDL_SetWindowFullscreen(static_cast<SDL_Window*>(m_Window),
                            m_Fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // The size is read at once, so callers need not wait for the resize event to see it.
    UpdateSize();
}

void GlWindow::ShowCursor(bool show) {
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

// Handles events in queue order until none is left. With a null input the quit, resize and full
// screen handling still works.
GlWindow::Events GlWindow::Poll(Input* input) {
    Events out;
    SDL_Window* win = static_cast<SDL_Window*>(m_Window);
    int winW = 1, winH = 1;
    SDL_GetWindowSize(win, &winW, &winH);
    // Mouse positions are in window points; the game works in drawable pixels.
    auto mousePx = [&](int x, int y) {
        // The max avoids a division by zero. For a 540x960 window with a 1080x1920 drawable both
        // scales are 2, so the point (100, 200) becomes (200, 1920 - 400) = (200, 1520).
        float sx = static_cast<float>(m_Width) / static_cast<float>(std::max(1, winW));
        float sy = static_cast<float>(m_Height) / static_cast<float>(std::max(1, winH));
        return Vec2(static_cast<float>(x) * sx, static_cast<float>(m_Height) - static_cast<float>(y) * sy);
    };
    auto touchPx = [&](float nx, float ny) {
        // Touches come normalized, so the window size plays no part: (0.25, 0.1) on a 1080x1920
        // drawable gives (270, 1728).
        return Vec2(nx * static_cast<float>(m_Width), (1.f - ny) * static_cast<float>(m_Height));
    };

    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                out.Quit = true;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) out.Quit = true;
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                    e.window.event == SDL_WINDOWEVENT_RESIZED) {
                    UpdateSize();
                    // Later mouse events in this same loop must be scaled with the new window
                    // size.
                    SDL_GetWindowSize(win, &winW, &winH);
                    out.Resized = true;
                }
                // The release may go to another window once focus is lost, so fingers are let go
                // here. Clearing m_MouseDown makes a late move or release be ignored.
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && input) {
                    input->ReleaseAllFingers();
                    m_MouseDown = false;
                }
                break;
            case SDL_KEYDOWN: {
                // A held key counts as one press; otherwise holding F11 would keep flipping full
                // screen.
                if (e.key.repeat) break;
                SDL_Keycode k = e.key.keysym.sym;
                if (k == SDLK_ESCAPE) out.Quit = true;
                if (k == SDLK_F11) {
                    ToggleFullscreen();
                    out.Resized = true;
                }
                // Escape and F11 are in the key table too, so they also reach the input after
                // their window action.
                if (auto key = MapKey(k); key && input) input->PressKey(*key);
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
                // Touches arrive as finger events; their synthesized mouse twins are dropped.
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
                m_MouseDown = true;
                if (input) input->FingerDown(Input::kMouseFingerId, mousePx(e.button.x, e.button.y));
                break;
            case SDL_MOUSEMOTION:
                // Moves with the button up are hovering, not a drag, and are not passed on.
                if (e.motion.which == SDL_TOUCH_MOUSEID || !m_MouseDown) break;
                if (input) input->FingerMove(Input::kMouseFingerId, mousePx(e.motion.x, e.motion.y));
                break;
            case SDL_MOUSEBUTTONUP:
                // A release whose press was not seen, or was already ended by the loss of focus,
                // has no finger to lift.
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !m_MouseDown)
                    break;
                m_MouseDown = false;
                if (input) input->FingerUp(Input::kMouseFingerId, mousePx(e.button.x, e.button.y));
                break;
            case SDL_FINGERDOWN:
                if (input) input->FingerDown(TouchId(e.tfinger.fingerId), touchPx(e.tfinger.x, e.tfinger.y));
                break;
            case SDL_FINGERMOTION:
                if (input) input->FingerMove(TouchId(e.tfinger.fingerId), touchPx(e.tfinger.x, e.tfinger.y));
                break;
            case SDL_FINGERUP:
                if (input) input->FingerUp(TouchId(e.tfinger.fingerId), touchPx(e.tfinger.x, e.tfinger.y));
                break;
            default:
                break;
        }
    }
    return out;
}

bool GlWindow::PostMouseButton(bool down, int x, int y, bool fromTouch) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(m_Window));
    // Poll drops events carrying SDL_TOUCH_MOUSEID, so a press posted with fromTouch set never
    // reaches the input.
    e.button.which = fromTouch ? SDL_TOUCH_MOUSEID : 0;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    return Push(e);
}

bool GlWindow::PostMouseMotion(int x, int y, bool fromTouch) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(m_Window));
    e.motion.which = fromTouch ? SDL_TOUCH_MOUSEID : 0;
    // m_MouseDown changes only in Poll, so after a press that is still queued this says the button
    // is up. Poll does not read the field: it handles the press first, and the move then counts as
    // a drag.
    e.motion.state = m_MouseDown ? SDL_BUTTON_LMASK : 0;
    e.motion.x = x;
    e.motion.y = y;
    return Push(e);
}

// The down, move and up of one touch must carry the same fingerId, since Poll derives the input's
// finger from it alone.
bool GlWindow::PostTouch(TouchPhase phase, std::int64_t fingerId, float x, float y) {
    SDL_Event e{};
    e.type = phase == TouchPhase::Down   ? SDL_FINGERDOWN
             : phase == TouchPhase::Move ? SDL_FINGERMOTION
                                         : SDL_FINGERUP;
    e.tfinger.fingerId = static_cast<SDL_FingerID>(fingerId);
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.pressure = phase == TouchPhase::Up ? 0.f : 1.f;
    return Push(e);
}

// Returns false for a key missing from the table. The zeroed event has repeat = 0, without which
// Poll would ignore it.
bool GlWindow::PostKeyDown(Key key) {
    std::optional<SDL_Keycode> code = SdlKeycode(key);
    if (!code) return false;
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(m_Window));
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = *code;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(*code);
    return Push(e);
}

bool GlWindow::PostQuit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    return Push(e);
}

}  // namespace sk
