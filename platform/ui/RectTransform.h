#pragma once
#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace sk {

// An axis-aligned rectangle: lower-left corner (x, y), width and height.
struct RectF {
    float x = 0.f, y = 0.f, width = 0.f, height = 0.f;

    Vec2 Min() const { return {x, y}; }
    Vec2 Max() const { return {x + width, y + height}; }
    Vec2 Size() const { return {width, height}; }
    Vec2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    // Edges included; works for negative sizes too.
    bool Contains(Vec2 p) const;
};

// Placement of a UI object inside its parent's rectangle. The anchors are shares of the parent
// rectangle (0,0 lower left, 1,1 upper right); the pivot is a share of this rectangle; the
// anchored position is the pivot's offset from the anchor reference point (the point between
// the anchors, interpolated by the pivot); the size is the anchors' span plus the size delta.
// The transform's local scale scales the rectangle and its children about the pivot. The
// transform's local position and rotation are not used by UI layout.
// A rectangle whose parent has no RectTransform is placed in the screen, in pixels.
class RectTransform : public Component {
public:
    enum class Axis { Horizontal, Vertical };

    Vec2 AnchorMin() const { return m_AnchorMin; }
    void SetAnchorMin(Vec2 v) { m_AnchorMin = v; }
    Vec2 AnchorMax() const { return m_AnchorMax; }
    void SetAnchorMax(Vec2 v) { m_AnchorMax = v; }
    // Both anchors at one point.
    void SetAnchors(Vec2 v) { m_AnchorMin = m_AnchorMax = v; }
    Vec2 Pivot() const { return m_Pivot; }
    void SetPivot(Vec2 v) { m_Pivot = v; }
    Vec2 AnchoredPosition() const { return m_AnchoredPosition; }
    void SetAnchoredPosition(Vec2 v) { m_AnchoredPosition = v; }
    Vec2 SizeDelta() const { return m_SizeDelta; }
    void SetSizeDelta(Vec2 v) { m_SizeDelta = v; }

    // Makes the rectangle `size` long along the axis, keeping its anchors.
    void SetSizeWithCurrentAnchors(Axis axis, float size);

    // Local rectangle, relative to the pivot (x = -pivot.x * width, ...).
    RectF Rect() const;
    float Width() const { return Size().x; }
    float Height() const { return Size().y; }
    Vec2 Size() const;

    // The parent's rectangle size (the screen in pixels for a top-level rectangle).
    Vec2 ParentSize() const;
    // The parent rectangle this one is placed in, null for a top-level one.
    RectTransform* ParentRect() const;

    // Where the rectangle lies on the screen, in pixels (origin lower left, y up), through every
    // parent's placement and scale.
    RectF ScreenRect() const;
    // A point of this rectangle's local space (relative to the pivot) in screen pixels.
    Vec2 LocalToScreen(Vec2 local) const;
    // Screen pixels to this rectangle's local space; the inverse of LocalToScreen (a zero scale
    // anywhere in the chain gives (0, 0)).
    Vec2 ScreenToLocal(Vec2 px) const;

private:
    // Screen pixels = offset + scale * local, for points of this rectangle's local space.
    void ScreenMapping(Vec2& offset, Vec2& scale) const;

    Vec2 m_AnchorMin{0.5f};
    Vec2 m_AnchorMax{0.5f};
    Vec2 m_Pivot{0.5f};
    Vec2 m_AnchoredPosition{0.f};
    Vec2 m_SizeDelta{100.f, 100.f};
};

}  // namespace sk
