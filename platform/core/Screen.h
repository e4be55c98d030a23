#pragma once

namespace sk {

// Size of the screen (or window) in pixels. Headless runs keep the portrait default.
class Screen {
public:
    static int Width();
    static int Height();
    static void SetSize(int width, int height);

    // How far in from each edge the screen is clear of notches, rounded corners and system
    // bars, in pixels. A window has none; the web page passes the browser's.
    struct Insets {
        float Left = 0.f, Right = 0.f, Top = 0.f, Bottom = 0.f;
    };
    static Insets SafeArea();
    // Values below 0 or not finite count as 0.
    static void SetSafeArea(Insets insets);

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
