// Every label and widget a player is shown stays inside the screen, over whole runs: the menu,
// collecting, the fight and both end screens.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

#include "app/Bot.h"
#include "app/Game.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Screen.h"
#include "platform/input/Input.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace {

// Objects drawn on the screen (an image or a text that shows, under no hidden group) whose
// rectangle leaves the screen by more than a pixel, with how far.
void Offscreen(sk::GameObject& o, float alpha, std::map<std::string, std::string>& out) {
    // An inactive or destroyed object ends the descent here, so its children are not looked at
    // either.
    if (!o.ActiveSelf() || o.IsDestroyed()) return;
    // alpha is passed by value and gathers the groups on the way down: a 0.5 group inside another
    // 0.5 group leaves 0.25 for its children. A disabled group does not count.
    if (auto* g = o.GetComponent<sk::CanvasGroup>(); g && g->Enabled()) alpha *= g->Alpha();
    if (alpha <= 0.01f) return;
    if (auto* rt = o.GetComponent<sk::RectTransform>()) {
        const auto* img = o.GetComponent<sk::Image>();
        const auto* txt = o.GetComponent<sk::Text>();
        // An image with no fill and a text with no characters leave nothing to see, so their
        // rectangles may lie anywhere.
        const bool shows =
            (img && img->Enabled() && img->Color.a * alpha > 0.01f && img->ClampedFill() > 0.f) ||
            (txt && txt->Enabled() && !txt->GetText().empty() && txt->Color.a * alpha > 0.01f);
        const sk::RectF r = rt->ScreenRect();
        const float w = static_cast<float>(sk::Screen::Width()), h = static_cast<float>(sk::Screen::Height());
        // One pixel of slack absorbs rounding. On a screen 540 wide, a widget at x 500 may be 41
        // wide (541), while 41.5 is reported.
        if (shows && r.width > 0.f && r.height > 0.f &&
            (r.x < -1.f || r.y < -1.f || r.x + r.width > w + 1.f || r.y + r.height > h + 1.f)) {
            std::ostringstream s;
            s << "rect " << r.x << "," << r.y << " " << r.width << "x" << r.height;
            // The key is the object's name, so objects that share a name also share one entry, and
            // the first one met is kept.
            out.emplace(o.Name(), s.str());
        }
    }
    // Children are visited even when this object draws nothing or has no RectTransform, since a
    // bare parent can hold visible widgets.
    for (sk::Transform* child : o.transform().Children()) Offscreen(child->gameObject(), alpha, out);
}

struct WholeRun {
    const char* name;
    int level;
    bool lose;  // taps start and leaves the hole where it is
};

TEST(CanvasBoundsTest, EveryShownLabelAndWidgetStaysOnTheScreenOverWholeRuns) {
    sk::Log::SetEcho(false);
    const WholeRun runs[] = {{"won level 1", 1, false},
                             {"lost level 1", 1, true},
                             {"won bonus level 2", 2, false},
                             {"lost level 8", 8, true}};
    for (const WholeRun& run : runs) {
        SCOPED_TRACE(run.name);
        app::Options options;
        options.Headless = true;
        options.Level = run.level;
        std::string error;
        auto game = app::Game::Create(options, error);
        ASSERT_TRUE(game) << error;
        sk::Engine& engine = game->engine();
        app::Bot bot(1, false);
        std::map<std::string, std::string> off;  // first sighting of each object
        std::set<std::string> screens;
        // 2400 frames of 1/60 s make 40 seconds, played in full whatever the bot's Step returns.
        for (int frame = 0; frame < 60 * 40; ++frame) {
            if (run.lose) {
                if (frame == 30) {
                    sk::Input& input = engine.Module<sk::Input>();
                    sk::GameObject* start = engine.scene().Find("StartButton");
                    ASSERT_NE(start, nullptr);
                    sk::Vec2 at = start->GetComponent<sk::RectTransform>()->ScreenRect().Center();
                    input.FingerDown(0, at);
                    // The finger stays down for one whole frame before it lifts, so this run gets
                    // one engine frame more than the loop counts.
                    engine.Frame(1.f / 60.f);
                    input.FingerUp(0, at);
                }
            } else {
                bot.Step();
            }
            engine.Frame(1.f / 60.f);
            // Only frames 0, 3, 6 and so on are measured, 800 in each run.
            if (frame % 3 != 0) continue;
            // Canvases are looked up again at each sample, so one that appears in mid-run is
            // measured too.
            for (sk::Canvas* c : engine.scene().FindObjectsOfType<sk::Canvas>()) {
                std::map<std::string, std::string> now;
                Offscreen(c->gameObject(), 1.f, now);
                // emplace leaves an existing entry alone, so a widget that stays outside for many
                // frames is reported once, with its earliest sampled frame.
                for (auto& [name, what] : now) off.emplace(name, what + " at frame " + std::to_string(frame));
            }
        }
        // ADD_FAILURE does not end the test, so the remaining runs are still played.
        for (auto& [name, what] : off) ADD_FAILURE() << name << " leaves the screen: " << what;
    }
}

}  // namespace
