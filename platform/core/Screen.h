#pragma once

namespace sk {

// Size of the screen (or window) in pixels. Headless runs keep the portrait default.
class Screen {
public:
    static int Width();
    static int Height();
    static void SetSize(int width, int height);

    // Whether anything draws the scenes now (a window, a screenshot). Work whose only result is
    // the picture, such as posing models, is left out while nothing does.
    static bool Drawn();
    // Called whenever Drawn() turns true: work left out while nothing drew catches up (a hook
    // registered twice is called once).
    static void OnDrawingStarts(void (*hook)());
    // Held by whatever draws, for as long as it does; scopes nest.
    class DrawnScope {
    public:
        DrawnScope();
        ~DrawnScope();
        DrawnScope(const DrawnScope&) = delete;
        DrawnScope& operator=(const DrawnScope&) = delete;
    };
};

}  // namespace sk
