#pragma once
#include "platform/core/Component.h"

namespace sk {

// Keeps a rectangle inside the screen's safe area: it fills its parent, which covers the whole
// screen (a canvas, or a rectangle filling one), less the screen's safe-area insets in the
// canvas's units. Controls and labels placed in it stay clear of notches, rounded corners and
// system bars, while backdrops placed beside it still reach the screen's edges. Fitted when it
// is enabled and at every frame, so a rotation or a new inset shows on the next frame.
class SafeArea : public Component {
public:
    // Brings the rectangle in line with the screen's insets now.
    void Fit();

    void OnEnable() override;
    void OnUpdate() override;
};

}  // namespace sk
