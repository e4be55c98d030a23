/*
 * Holds the screen's size, safe area and number of active drawers for the whole process, behind
 * static functions.
 */
#include "platform/core/Screen.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace sk {
namespace {
int g_Width = 540;
int g_Height = 960;
int g_Drawers = 0;
Screen::Insets g_SafeArea;
// A static inside the function, so that hooks can be registered during static initialisation in
// other files.
std::vector<void (*)()>& DrawingHooks() {
    static std::vector<void (*)()> hooks;
    return hooks;
}
}  // namespace

int Screen::Width() {
    return g_Width;
}
int Screen::Height() {
    return g_Height;
}
void Screen::SetSize(int width, int height) {
    // Each side is judged alone: SetSize(0, 800) changes only the height.
    if (width > 0) g_Width = width;
    if (height > 0) g_Height = height;
}

Screen::Insets Screen::SafeArea() {
    return g_SafeArea;
}
void Screen::SetSafeArea(Insets insets) {
    auto clean = [](float v) { return std::isfinite(v) && v > 0.f ? v : 0.f; };
    g_SafeArea = {clean(insets.Left), clean(insets.Right), clean(insets.Top), clean(insets.Bottom)};
}

bool Screen::Drawn() {
    return g_Drawers > 0;
}
void Screen::OnDrawingStarts(void (*hook)()) {
    auto& hooks = DrawingHooks();
    if (hook && std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) hooks.push_back(hook);
}
Screen::DrawnScope::DrawnScope() {
    // Only the step from 0 to 1 calls the hooks, and Drawn() is already true inside them.
    if (++g_Drawers == 1)
        for (auto* hook : DrawingHooks()) hook();
}
Screen::DrawnScope::~DrawnScope() {
    --g_Drawers;
}

}  // namespace sk
