#pragma once
#include <string>

#include "platform/core/Math.h"
#include "platform/input/Input.h"

namespace sk {

// The pointer image of the running engine (kept on its Input module for the renderer).
class Cursor {
public:
    // `imageName` names a picture the renderer knows; "" restores the system arrow. `software`
    // asks for the image to be drawn by the game rather than by the system cursor.
    static void SetImage(std::string imageName, Vec2 hotspot, bool software);
    static bool Visible();
    static void SetVisible(bool visible);
    static const CursorState& State();
};

}  // namespace sk
