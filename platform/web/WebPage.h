#pragma once
// The page the web build runs in. Offers: the main loop (one frame per browser frame, paused
// while the page is hidden or the page's script holds it with the hook "hold", "1" or "0"), a short
// vibration, the page's error message, a call at the player's first gesture (where browsers let sound start),
// and the hooks the page's script and browser tests call. Depends on emscripten; its script half,
// platform/web/WebPage.js, keeps the data folder (/data) in the browser's storage (loaded before main() runs,
// saved at each committed change of the settings or analytics (asks made while a save runs make one more),
// within half a second of any other change, and when the page is hidden) and puts its functions on
// `Module.webPage`, an object the page makes before the program loads, with the page's own
// `appName`, `error(text)` and `firstFrame()` (the loading screen goes); the page names its own
// object for players and tests (`call(name, argument)` answers with the hooks). Limits: one game
// per page; RunFrames returns to the browser and never comes back.
#include <functional>
#include <map>
#include <string>

namespace sk {

class WebPage {
public:
    // Where the page keeps the player's data; saved to the browser's storage.
    static constexpr const char* kDataDir = "/data";
    // Where the level files are preloaded.
    static constexpr const char* kLevelsDir = "/content/levels";

    // Calls `frame` with the seconds since the previous frame, once per browser frame, from
    // now on; the time the page spent hidden or held does not count. Does not return.
    [[noreturn]] static void RunFrames(std::function<void(float dt)> frame);
    // Runs `step` in a task of its own after the browser has had its turn (drawn the loading
    // screen, handled input) and at least `milliseconds` have passed, so that a long start made
    // of steps never holds the page for their sum. Steps of one delay run in the order given;
    // those of none are messages the page sends itself, which no timer's minimum holds back.
    static void Later(std::function<void()> step, int milliseconds = 0);
    // A short vibration, where the browser allows one (after the player's first touch).
    static void Vibrate(int milliseconds);
    // What `Module.webPage.call(name, argument)` on the page returns (a text; "null" for a name
    // with no hook).
    static void SetHook(const std::string& name, std::function<std::string(const std::string&)> hook);
    // Replaces the loading bar with a message that the game cannot run.
    static void ShowError(const std::string& message);
    // Saves the data folder to the browser's storage now (it also happens soon after a change).
    static void SaveData();
    // Runs `then` once, inside the player's first tap, click or key on the page (or at the start
    // of the frames when one came during loading): what browsers let start sound.
    static void OnFirstGesture(std::function<void()> then);
};

}  // namespace sk
