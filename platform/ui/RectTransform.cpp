/*
 * Works out where a UI rectangle lies from its anchors, pivot, size delta and the nearest
 * rectangle above it. Nothing is cached: Size climbs the parents through ParentSize, and
 * ScreenMapping climbs them to build the offset and scale that the screen conversions use. A
 * change to a parent or to the screen size therefore shows in the next call.
 */
#include "platform/ui/RectTransform.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/core/Screen.h"

namespace sk {

bool RectF::Contains(Vec2 p) const {
    float x0 = std::min(x, x + width), x1 = std::max(x, x + width);
    float y0 = std::min(y, y + height), y1 = std::max(y, y + height);
    return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
}

RectTransform* RectTransform::ParentRect() const {
    // Plain objects between two rectangles (grouping objects) are looked through.
    for (Transform* t = transform().Parent(); t; t = t->Parent()) {
        if (auto* rt = t->gameObject().GetComponent<RectTransform>()) return rt;
    }
    return nullptr;
}

Vec2 RectTransform::ParentSize() const {
    if (RectTransform* p = ParentRect()) return p->Size();
    return {static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())};
}

Vec2 RectTransform::Size() const {
    // Anchors 0 and 1 in a parent 1000 wide with a delta of -40 give 960; equal anchors leave just
    // the delta.
    return ParentSize() * (m_AnchorMax - m_AnchorMin) + m_SizeDelta;
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    int i = axis == Axis::Horizontal ? 0 : 1;
    Vec2 parent = ParentSize();
    // Size() solved for the delta, so the result holds for the parent's present size; with spread
    // anchors it still follows later changes of the parent.
    m_SizeDelta[i] = size - parent[i] * (m_AnchorMax[i] - m_AnchorMin[i]);
}

RectF RectTransform::Rect() const {
    Vec2 size = Size();
    return {-m_Pivot.x * size.x, -m_Pivot.y * size.y, size.x, size.y};
}

void RectTransform::ScreenMapping(Vec2& offset, Vec2& scale) const {
    Vec2 parentOffset{0.f}, parentScale{1.f};
    Vec2 parentSize, parentMin;
    if (RectTransform* p = ParentRect()) {
        p->ScreenMapping(parentOffset, parentScale);
        RectF pr = p->Rect();
        parentSize = pr.Size();
        parentMin = pr.Min();
    } else {
        // Top level: the parent space is the screen, in pixels from its lower-left corner.
        parentSize = {static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())};
        parentMin = {0.f, 0.f};
    }
    // In a parent 1000 wide with pivot 0.5, parentMin.x is -500; anchors 0 and 1 with pivot 0.5
    // then give -500 + 1000 * 0.5 = 0, the parent's centre.
    Vec2 anchorRef = parentMin + parentSize * (m_AnchorMin + (m_AnchorMax - m_AnchorMin) * m_Pivot);
    Vec2 pivotInParent = anchorRef + m_AnchoredPosition;
    Vec3 ls = transform().LocalScale();
    // The pivot's place takes the parent's scale alone. This rectangle's own scale goes into the
    // scale for its points, so scaling leaves the pivot where it is.
    offset = parentOffset + parentScale * pivotInParent;
    scale = parentScale * Vec2(ls.x, ls.y);
}

Vec2 RectTransform::LocalToScreen(Vec2 local) const {
    Vec2 offset, scale;
    ScreenMapping(offset, scale);
    return offset + scale * local;
}

Vec2 RectTransform::ScreenToLocal(Vec2 px) const {
    Vec2 offset, scale;
    ScreenMapping(offset, scale);
    if (scale.x == 0.f || scale.y == 0.f) return {0.f, 0.f};
    return (px - offset) / scale;
}

RectF RectTransform::ScreenRect() const {
    Vec2 offset, scale;
    ScreenMapping(offset, scale);
    RectF r = Rect();
    Vec2 a = offset + scale * r.Min();
    Vec2 b = offset + scale * r.Max();
    // A negative scale or size swaps the corners; sorting them keeps width and height from going
    // negative.
    Vec2 lo = glm::min(a, b), hi = glm::max(a, b);
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

}  // namespace sk
