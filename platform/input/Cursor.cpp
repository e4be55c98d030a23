/*
 * Reads and writes the pointer image state held by the current engine's Input module; nothing is
 * stored here, so each call looks it up afresh.
 */
#include "platform/input/Cursor.h"

namespace sk {

void Cursor::SetImage(std::string imageName, Vec2 hotspot, bool software) {
    CursorState& c = Input::Get().Cursor();
    c.ImageName = std::move(imageName);
    c.Hotspot = hotspot;
    c.Software = software;
}

bool Cursor::Visible() {
    return Input::Get().Cursor().Visible;
}
void Cursor::SetVisible(bool visible) {
    Input::Get().Cursor().Visible = visible;
}
const CursorState& Cursor::State() {
    return Input::Get().Cursor();
}

}  // namespace sk
