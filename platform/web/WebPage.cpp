#include "platform/web/WebPage.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <utility>

#include "platform/services/DataSync.h"

namespace sk {
namespace {

struct LoopState {
    std::function<void(float)> frame;
    std::map<std::string, std::function<std::string(const std::string&)>> hooks;
    std::string hookText;
    double lastMs = 0;
    bool paused = false;
    bool first = true;
};
LoopState g_Loop;

// Each committed change of the settings or the analytics reaches the browser's storage at once
// (a purchase must survive the page being killed right after); the script coalesces the asks.
const bool g_SyncOnWrite = [] {
    DataSync::SetHandler([] {
        EM_ASM({
            if (Module.sinkholeSaveSoon) Module.sinkholeSaveSoon();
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
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    if (e->hidden && !g_Loop.paused) {
        g_Loop.paused = true;
        emscripten_pause_main_loop();
        // Sound stops with the game; the page's script saves the data folder.
        EM_ASM({ Module.sinkholeSound(false); });
    } else if (!e->hidden && g_Loop.paused) {
        g_Loop.paused = false;
        g_Loop.first = true;  // the hidden time is not a frame
        EM_ASM({ Module.sinkholeSound(true); });
        emscripten_resume_main_loop();
    }
    return EM_FALSE;
}

}  // namespace

void WebPage::RunFrames(std::function<void(float dt)> frame) {
    g_Loop.frame = std::move(frame);
    g_Loop.first = true;
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, OnVisibility);
    EM_ASM({
        if (Module.sinkholeStarted) Module.sinkholeStarted();
    });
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
    EM_ASM(
        {
            if (Module.sinkholeError) Module.sinkholeError(UTF8ToString($0));
        },
        message.c_str());
}

void WebPage::SaveData() {
    EM_ASM({
        if (Module.sinkholeSave) Module.sinkholeSave();
    });
}

}  // namespace sk

// Called by the page's script; the text lives until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* sk_web_call(const char* name, const char* argument) {
    auto it = sk::g_Loop.hooks.find(name);
    sk::g_Loop.hookText = it != sk::g_Loop.hooks.end() ? it->second(argument) : std::string("null");
    return sk::g_Loop.hookText.c_str();
}
