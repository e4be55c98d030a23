#include "platform/core/Screen.h"

namespace sk {
namespace {
int g_Width = 540;
int g_Height = 960;
int g_Drawers = 0;
}  // namespace

int Screen::Width() {
    return g_Width;
}
int Screen::Height() {
    return g_Height;
}
void Screen::SetSize(int width, int height) {
    if (width > 0) g_Width = width;
    if (height > 0) g_Height = height;
}

bool Screen::Drawn() {
    return g_Drawers > 0;
}
Screen::DrawnScope::DrawnScope() {
    ++g_Drawers;
}
Screen::DrawnScope::~DrawnScope() {
    --g_Drawers;
}

}  // namespace sk
