// The browser's GlWindow: the page's canvas with a WebGL2 context (which is OpenGL ES 3.0).
// Its drawing buffer follows the canvas' size on the page at the device's pixel ratio, capped
// at 2 so that phones with denser screens keep their frame rate. Touches are fingers; the
// page's default handling (scrolling, zooming, the mouse events browsers make of touches) is
// turned off on the canvas. The mouse is one finger: pressed on the canvas, then followed over
// the whole page (and past its edges while the browser keeps sending) until its button is
// released, always in the canvas's coordinates. Swap() does nothing: the browser shows the frame when the
// main loop's callback returns. The page's visibility belongs to WebPage (one handler per event).
#include "platform/render/gl/GlWindow.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/Screen.h"
#include "platform/input/Input.h"

namespace sk {
namespace {

constexpr const char* kCanvas = "#canvas";
constexpr double kMaxPixelRatio = 2.0;

// What the page's event handlers saw, in canvas CSS pixels (top-left origin), until Poll().
struct PageEvent {
    enum Kind { FingerDown, FingerMove, FingerUp, Key, Resize, Blur, Quit } kind;
    int id = 0;
    double x = 0, y = 0;
    sk::Key key = sk::Key::A;
};

struct PageState {
    std::vector<PageEvent> queue;
    std::vector<PageEvent> polled;  // the queue's twin while Poll() reads it: no allocation per frame
    bool* mouseDown = nullptr;      // the open window's
    double cssWidth = 0, cssHeight = 0;
    double insetsReadMs = -1e9;  // when the safe area was last read
    // Where the canvas's top-left corner was in the page's client coordinates when the mouse
    // went down: moves and the release come from the window, in the page's coordinates.
    double canvasLeft = 0, canvasTop = 0;
};
PageState g_Page;

std::optional<Key> KeyFromDom(unsigned long code) {
    if (code >= 65 && code <= 90)
        return static_cast<Key>(static_cast<int>(Key::A) + static_cast<int>(code - 65));
    if (code >= 48 && code <= 57)
        return static_cast<Key>(static_cast<int>(Key::Num0) + static_cast<int>(code - 48));
    if (code >= 112 && code <= 123)
        return static_cast<Key>(static_cast<int>(Key::F1) + static_cast<int>(code - 112));
    switch (code) {
        case 27:
            return Key::Escape;
        case 32:
            return Key::Space;
        case 13:
            return Key::Return;
        case 37:
            return Key::Left;
        case 38:
            return Key::Up;
        case 39:
            return Key::Right;
        case 40:
            return Key::Down;
        default:
            return std::nullopt;
    }
}

EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void*) {
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        if (!t.isChanged) continue;
        PageEvent ev{type == EMSCRIPTEN_EVENT_TOUCHSTART  ? PageEvent::FingerDown
                     : type == EMSCRIPTEN_EVENT_TOUCHMOVE ? PageEvent::FingerMove
                                                          : PageEvent::FingerUp};
        // Touch identifiers are small non-negative numbers; the mouse is -1.
        ev.id = static_cast<int>(t.identifier % 1000000);
        ev.x = t.targetX;
        ev.y = t.targetY;
        g_Page.queue.push_back(ev);
    }
    return EM_TRUE;  // no scrolling, zooming or mouse events made from the touch
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void*) {
    if (!g_Page.mouseDown) return EM_FALSE;
    if (e->button != 0 && type != EMSCRIPTEN_EVENT_MOUSEMOVE) return EM_FALSE;
    PageEvent ev{PageEvent::FingerMove};
    bool& down = *g_Page.mouseDown;
    if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) {
        down = true;
        ev.kind = PageEvent::FingerDown;
        // Pressed on the canvas: its target coordinates are the canvas's.
        g_Page.canvasLeft = e->clientX - e->targetX;
        g_Page.canvasTop = e->clientY - e->targetY;
    } else if (type == EMSCRIPTEN_EVENT_MOUSEUP) {
        if (!down) return EM_FALSE;
        down = false;
        ev.kind = PageEvent::FingerUp;
    } else if (!down) {
        return EM_FALSE;
    }
    ev.id = Input::kMouseFingerId;
    ev.x = e->clientX - g_Page.canvasLeft;
    ev.y = e->clientY - g_Page.canvasTop;
    g_Page.queue.push_back(ev);
    return EM_TRUE;
}

EM_BOOL OnKey(int, const EmscriptenKeyboardEvent* e, void*) {
    if (e->repeat) return EM_FALSE;
    auto key = KeyFromDom(e->keyCode);
    if (!key) return EM_FALSE;
    PageEvent ev{PageEvent::Key};
    ev.key = *key;
    g_Page.queue.push_back(ev);
    return EM_FALSE;  // the browser's own keys (reload, tabs) keep working
}

EM_BOOL OnResize(int, const EmscriptenUiEvent*, void*) {
    g_Page.queue.push_back(PageEvent{PageEvent::Resize});
    return EM_FALSE;
}

EM_BOOL OnBlur(int, const EmscriptenFocusEvent*, void*) {
    g_Page.queue.push_back(PageEvent{PageEvent::Blur});
    return EM_FALSE;
}

}  // namespace

std::unique_ptr<GlWindow> GlWindow::Open(const GlWindowConfig& config, std::string* error) {
    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.majorVersion = 2;
    attrs.minorVersion = 0;
    attrs.alpha = EM_FALSE;
    attrs.depth = EM_TRUE;
    attrs.stencil = EM_TRUE;
    attrs.antialias = EM_FALSE;
    attrs.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
    std::unique_ptr<GlWindow> w(new GlWindow());
    // The canvas takes its size before the context: a context made at the canvas's default size
    // would make its drawing buffer again at the first resize, a wait for the GPU process.
    w->UpdateSize();
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE ctx = emscripten_webgl_create_context(kCanvas, &attrs);
    if (ctx <= 0) {
        if (error) *error = "this browser cannot give the page a WebGL2 context";
        return nullptr;
    }
    emscripten_webgl_make_context_current(ctx);

    w->m_Context = reinterpret_cast<void*>(static_cast<intptr_t>(ctx));
    w->m_Vsync = true;  // frames come with the display's refresh
    w->m_Fullscreen = config.Fullscreen;
    w->m_Window = const_cast<char*>(kCanvas);
    g_Page.queue.clear();
    g_Page.mouseDown = &w->m_MouseDown;

    emscripten_set_touchstart_callback(kCanvas, nullptr, EM_FALSE, OnTouch);
    emscripten_set_touchmove_callback(kCanvas, nullptr, EM_FALSE, OnTouch);
    emscripten_set_touchend_callback(kCanvas, nullptr, EM_FALSE, OnTouch);
    emscripten_set_touchcancel_callback(kCanvas, nullptr, EM_FALSE, OnTouch);
    emscripten_set_mousedown_callback(kCanvas, nullptr, EM_FALSE, OnMouse);
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnMouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnMouse);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnKey);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnResize);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnBlur);
    return w;
}

GlWindow::~GlWindow() {
    for (const char* target : {kCanvas}) {
        emscripten_set_touchstart_callback(target, nullptr, EM_FALSE, nullptr);
        emscripten_set_touchmove_callback(target, nullptr, EM_FALSE, nullptr);
        emscripten_set_touchend_callback(target, nullptr, EM_FALSE, nullptr);
        emscripten_set_touchcancel_callback(target, nullptr, EM_FALSE, nullptr);
        emscripten_set_mousedown_callback(target, nullptr, EM_FALSE, nullptr);
    }
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
    g_Page.mouseDown = nullptr;
    g_Page.queue.clear();
    if (m_Context)
        emscripten_webgl_destroy_context(
            static_cast<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE>(reinterpret_cast<intptr_t>(m_Context)));
}

void GlWindow::UpdateSize() {
    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size(kCanvas, &cssW, &cssH);
    const double ratio = std::min(emscripten_get_device_pixel_ratio(), kMaxPixelRatio);
    g_Page.cssWidth = std::max(1.0, cssW);
    g_Page.cssHeight = std::max(1.0, cssH);
    m_Width = std::max(1, static_cast<int>(std::lround(g_Page.cssWidth * ratio)));
    m_Height = std::max(1, static_cast<int>(std::lround(g_Page.cssHeight * ratio)));
    int curW = 0, curH = 0;
    emscripten_get_canvas_element_size(kCanvas, &curW, &curH);
    if (curW != m_Width || curH != m_Height) emscripten_set_canvas_element_size(kCanvas, m_Width, m_Height);
}

}  // namespace sk

// The page's safe area (its #safe-area element is padded by the browser's insets, or by what
// the page's CSS variables say) as it falls on the canvas: left, right, top, bottom, CSS pixels.
EM_JS(void, sk_read_safe_area, (const char* selector, double* out), {
    var probe = document.getElementById("safe-area");
    var canvas = document.querySelector(UTF8ToString(selector));
    var got = [ 0, 0, 0, 0 ];
    if (probe && canvas) {
        var st = getComputedStyle(probe), v = probe.getBoundingClientRect(),
            c = canvas.getBoundingClientRect();
        got = [
            parseFloat(st.paddingLeft) - (c.left - v.left), parseFloat(st.paddingRight) - (v.right - c.right),
            parseFloat(st.paddingTop) - (c.top - v.top), parseFloat(st.paddingBottom) - (v.bottom - c.bottom)
        ];
    }
    for (var i = 0; i < 4; i++) HEAPF64[(out >> 3) + i] = Math.max(0, got[i] || 0);
});

// True when the canvas's box on the page or the device's pixel ratio may have changed since the
// last ask (and at the first): reading the size is a layout query, which a frame should not pay
// for nothing. Orientation changes and browser bars may change the canvas without a resize
// event of the window; the canvas's own observer sees those too.
// clang-format off
EM_JS(int, sk_canvas_box_changed, (const char* selector), {
    var watch = Module["skCanvasWatch"];
    if (!watch) {
        watch = Module["skCanvasWatch"] = { changed: true, always: false };
        var canvas = document.querySelector(UTF8ToString(selector));
        var mark = function() { watch.changed = true; };
        if (canvas && typeof ResizeObserver === "function")
            new ResizeObserver(mark).observe(canvas);
        else
            watch.always = true;
        window.addEventListener("resize", mark);
        window.addEventListener("orientationchange", mark);
        // A window moved to a screen of another density keeps its size.
        var watchRatio = function() {
            try {
                matchMedia("(resolution: " + devicePixelRatio + "dppx)").addEventListener("change", function() {
                    mark();
                    watchRatio();
                }, { once: true });
            } catch (e) {
                watch.always = true;
            }
        };
        watchRatio();
    }
    var changed = watch.changed || watch.always;
    watch.changed = false;
    return changed ? 1 : 0;
});
// clang-format on

// True when the page's safe area may have changed since the last ask (and at the first): reading
// it is a style and layout query, which a frame should not pay for nothing. The probe's box
// changes with the insets; a script (a test standing in for a phone) sets them on the root
// element's style or classes.
// clang-format off
EM_JS(int, sk_insets_changed, (), {
    var watch = Module["skInsetsWatch"];
    if (!watch) {
        watch = Module["skInsetsWatch"] = { changed: true };
        var mark = function() { watch.changed = true; };
        var probe = document.getElementById("safe-area");
        if (probe && typeof ResizeObserver === "function") new ResizeObserver(mark).observe(probe);
        if (typeof MutationObserver === "function")
            new MutationObserver(mark).observe(document.documentElement,
                                              { attributes: true, attributeFilter: [ "style", "class" ] });
    }
    var changed = watch.changed;
    watch.changed = false;
    return changed ? 1 : 0;
});
// clang-format on

namespace sk {

// The safe area in drawing-buffer pixels, into the game's screen.
static void ReadSafeArea(double toBufferX, double toBufferY) {
    double in[4] = {0, 0, 0, 0};
    sk_read_safe_area(kCanvas, in);
    Screen::SetSafeArea({static_cast<float>(in[0] * toBufferX), static_cast<float>(in[1] * toBufferX),
                         static_cast<float>(in[2] * toBufferY), static_cast<float>(in[3] * toBufferY)});
}

void GlWindow::Swap() {}

void GlWindow::ToggleFullscreen() {
    m_Fullscreen = !m_Fullscreen;
    if (m_Fullscreen)
        emscripten_request_fullscreen(kCanvas, EM_FALSE);
    else
        emscripten_exit_fullscreen();
}

void GlWindow::ShowCursor(bool show) {
    EM_ASM({ document.querySelector(UTF8ToString($0)).style.cursor = $1 ? "" : "none"; }, kCanvas, show);
}

GlWindow::Events GlWindow::Poll(Input* input) {
    Events out;
    const int oldW = m_Width, oldH = m_Height;
    if (sk_canvas_box_changed(kCanvas)) UpdateSize();
    if (m_Width != oldW || m_Height != oldH) out.Resized = true;
    const float sx = static_cast<float>(m_Width / g_Page.cssWidth);
    const float sy = static_cast<float>(m_Height / g_Page.cssHeight);
    // The insets change with the size (a rotation), and seldom otherwise: read when the page
    // saw a change, and every few seconds for one no observer sees (a style sheet's).
    const double now = emscripten_get_now();
    if (out.Resized || sk_insets_changed() || now - g_Page.insetsReadMs >= 5000.0) {
        ReadSafeArea(sx, sy);
        g_Page.insetsReadMs = now;
    }
    auto px = [&](double x, double y) {
        return Vec2(static_cast<float>(x) * sx, static_cast<float>(m_Height) - static_cast<float>(y) * sy);
    };
    std::vector<PageEvent>& events = g_Page.polled;
    events.clear();
    events.swap(g_Page.queue);
    for (const PageEvent& e : events) {
        switch (e.kind) {
            case PageEvent::FingerDown:
                if (input) input->FingerDown(e.id, px(e.x, e.y));
                break;
            case PageEvent::FingerMove:
                if (input) input->FingerMove(e.id, px(e.x, e.y));
                break;
            case PageEvent::FingerUp:
                if (input) input->FingerUp(e.id, px(e.x, e.y));
                break;
            case PageEvent::Key:
                if (input) input->PressKey(e.key);
                break;
            case PageEvent::Resize:
                break;  // the size was read above
            case PageEvent::Blur:
                if (input) input->ReleaseAllFingers();
                m_MouseDown = false;
                break;
            case PageEvent::Quit:
                out.Quit = true;
                break;
        }
    }
    return out;
}

// Synthetic events take the same queue as the page's own.
bool GlWindow::PostMouseButton(bool down, int x, int y, bool fromTouch) {
    if (fromTouch) return true;  // the twin of a touch, which the page never delivers
    if (!down && !m_MouseDown) return true;
    m_MouseDown = down;
    PageEvent ev{down ? PageEvent::FingerDown : PageEvent::FingerUp};
    ev.id = Input::kMouseFingerId;
    ev.x = x;
    ev.y = y;
    g_Page.queue.push_back(ev);
    return true;
}

bool GlWindow::PostMouseMotion(int x, int y, bool fromTouch) {
    if (fromTouch || !m_MouseDown) return true;
    PageEvent ev{PageEvent::FingerMove};
    ev.id = Input::kMouseFingerId;
    ev.x = x;
    ev.y = y;
    g_Page.queue.push_back(ev);
    return true;
}

bool GlWindow::PostTouch(TouchPhase phase, std::int64_t fingerId, float x, float y) {
    PageEvent ev{phase == TouchPhase::Down   ? PageEvent::FingerDown
                 : phase == TouchPhase::Move ? PageEvent::FingerMove
                                             : PageEvent::FingerUp};
    ev.id = static_cast<int>(static_cast<uint64_t>(fingerId) % 1000000u);
    ev.x = x * g_Page.cssWidth;
    ev.y = y * g_Page.cssHeight;
    g_Page.queue.push_back(ev);
    return true;
}

bool GlWindow::PostKeyDown(Key key) {
    PageEvent ev{PageEvent::Key};
    ev.key = key;
    g_Page.queue.push_back(ev);
    return true;
}

bool GlWindow::PostQuit() {
    g_Page.queue.push_back(PageEvent{PageEvent::Quit});
    return true;
}

}  // namespace sk
