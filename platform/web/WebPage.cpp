#include "platform/web/WebPage.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/services/DataSync.h"

namespace sk {
namespace {

struct LoopState {
    std::function<void(float)> frame;
    std::function<void()> firstGesture;
    bool gestured = false;
    bool drawn = false;
    std::map<std::string, std::function<std::string(const std::string&)>> hooks;
    std::string hookText;
    double lastMs = 0;
    bool hidden = false;  // the page is in the background
    bool held = false;    // the page's script holds the game (the phone on its side)
    bool paused = false;
    bool first = true;
};
LoopState g_Loop;

// Each committed change of the settings or the analytics reaches the browser's storage at once
// (a purchase must survive the page being killed right after); the script coalesces the asks.
const bool g_SyncOnWrite = [] {
    DataSync::SetHandler([] {
        EM_ASM({
            if (Module.webPage && Module.webPage.saveSoon) Module.webPage.saveSoon();
        });
    });
    return true;
}();

void Tick() {
    const double now = emscripten_get_now();
    float dt = g_Loop.first ? 0.f : static_cast<float>((now - g_Loop.lastMs) / 1000.0);
    g_Loop.first = false;
    g_Loop.lastMs = now;
    if (g_Loop.frame) g_Loop.frame(dt);
    if (!g_Loop.drawn) {
        // The browser shows this frame when the callback returns: the loading screen goes with it.
        g_Loop.drawn = true;
        EM_ASM({ Module.webPage.firstFrame(); });
    }
}

// The game stands still while the page is hidden or held; the time it stood still is no frame's.
void FollowPause() {
    const bool pause = g_Loop.hidden || g_Loop.held;
    if (pause && !g_Loop.paused) {
        g_Loop.paused = true;
        emscripten_pause_main_loop();
        // Sound stops with the game; the page's script saves the data folder when it is hidden.
        EM_ASM({ Module.webPage.sound(false); });
    } else if (!pause && g_Loop.paused) {
        g_Loop.paused = false;
        g_Loop.first = true;
        EM_ASM({ Module.webPage.sound(true); });
        emscripten_resume_main_loop();
    }
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    g_Loop.hidden = e->hidden;
    FollowPause();
    return EM_FALSE;
}

void RunLater(void* step) {
    std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(step));
    (*run)();
}

}  // namespace

void WebPage::Later(std::function<void()> step, int milliseconds) {
    auto* run = new std::function<void()>(std::move(step));
    // Each step is a task of its own, in the order given. One without a delay is a message to the
    // page itself: a timeout set from a timeout waits 4 ms at least, which a start made of dozens
    // of steps would pay dozens of times.
    if (milliseconds <= 0) {
        EM_ASM({ Module.webPage.soon($0); }, run);
        return;
    }
    emscripten_async_call(RunLater, run, milliseconds);
}

void WebPage::RunFrames(std::function<void(float dt)> frame) {
    g_Loop.frame = std::move(frame);
    g_Loop.first = true;
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, OnVisibility);
    g_Loop.hooks["hold"] = [](const std::string& on) {
        g_Loop.held = on == "1";
        FollowPause();
        return std::string("null");
    };
    EM_ASM({ Module.webPage.started(); });
    // 0: the browser's frame rate (requestAnimationFrame); true: main() ends here for good.
    emscripten_set_main_loop(Tick, 0, true);
    __builtin_unreachable();
}

void WebPage::Vibrate(int milliseconds) {
    EM_ASM(
        {
            try {
                var activated = !navigator.userActivation || navigator.userActivation.hasBeenActive;
                if (activated && navigator.vibrate) navigator.vibrate($0);
            } catch (e) {
            }
        },
        milliseconds);
}

void WebPage::SetHook(const std::string& name, std::function<std::string(const std::string&)> hook) {
    g_Loop.hooks[name] = std::move(hook);
}

void WebPage::ShowError(const std::string& message) {
    EM_ASM({ Module.webPage.error(UTF8ToString($0)); }, message.c_str());
}

void WebPage::SaveData() {
    EM_ASM({ Module.webPage.save(); });
}

void WebPage::OnFirstGesture(std::function<void()> then) {
    g_Loop.firstGesture = std::move(then);
}

}  // namespace sk

// Called by the page's script; the text lives until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* sk_web_call(const char* name, const char* argument) {
    auto it = sk::g_Loop.hooks.find(name);
    sk::g_Loop.hookText = it != sk::g_Loop.hooks.end() ? it->second(argument) : std::string("null");
    return sk::g_Loop.hookText.c_str();
}

// A step of WebPage::Later's, run by the page's script.
extern "C" EMSCRIPTEN_KEEPALIVE void sk_web_run_later(void* step) {
    sk::RunLater(step);
}

// Called by the page's script inside the player's first gesture (a tap's end, a click, a key).
extern "C" EMSCRIPTEN_KEEPALIVE void sk_web_first_gesture() {
    if (sk::g_Loop.gestured) return;
    sk::g_Loop.gestured = true;
    if (sk::g_Loop.firstGesture) sk::g_Loop.firstGesture();
}
