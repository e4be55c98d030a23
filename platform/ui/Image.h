#pragma once
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/render/Material.h"

namespace sk {

// A filled shape on the object's RectTransform, drawn by the renderer.
class Image : public Component {
public:
    enum class FillMethodType { Horizontal, Vertical, Radial360 };
    enum class ShapeType { Rect, RoundedRect, Circle };

    Vec4 Color{1.f};
    // Share of the shape that is drawn, 0..1 (1 draws all of it).
    float FillAmount = 1.f;
    FillMethodType FillMethod = FillMethodType::Horizontal;
    // Where the fill starts. Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top.
    // Radial360: 0 bottom, 1 right, 2 top, 3 left.
    int FillOrigin = 0;
    bool FillClockwise = true;
    ShapeType Shape = ShapeType::Rect;
    // Corner radius of RoundedRect, canvas units.
    float CornerRadius = 16.f;
    // Optional picture drawn inside the shape (a name the renderer knows); "" draws flat colour.
    std::string Sprite;
    // Takes taps (buttons) and blocks taps for what is drawn under it.
    bool RaycastTarget = true;
    // Optional: the renderer reads its "_Factor" (0 normal, 1 greyed out).
    MaterialPtr Material;

    // FillAmount clamped to 0..1.
    float ClampedFill() const;
};

}  // namespace sk
