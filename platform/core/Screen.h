#pragma once

namespace sk {

// Size of the screen (or window) in pixels. Headless runs keep the portrait default.
class Screen {
public:
    static int Width();
    static int Height();
    static void SetSize(int width, int height);
};

}  // namespace sk
