#pragma once
// What a player is shown, for checks of the layout on real screens (the web page's "layout"
// hook): every label that shows, with its rectangle, size and colours, and every button that
// takes taps, in screen pixels from the lower left.
#include <nlohmann/json.hpp>

namespace sk {
class Engine;
}

namespace app {

// {"screen": [w, h], "safe": [left, right, top, bottom], "texts": [...], "buttons": [...]}.
// A text: name, text, rect [x, y, w, h], line (line height, pixels), cap (a capital's height),
// color (drawn, with its alpha), outline (thickness in pixels, 0 for none), outlineColor,
// disabled (on a button that cannot be clicked now, drawn greyed), world
// (true for a label lying in the 3D scene, whose rect is its projection). A button: name, rect.
nlohmann::json LayoutReport(sk::Engine& engine);

}  // namespace app
