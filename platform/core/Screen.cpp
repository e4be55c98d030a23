#include "platform/core/Screen.h"

namespace sk {
namespace {
int g_Width = 540;
int g_Height = 960;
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

}  // namespace sk
