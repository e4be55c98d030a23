#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace sk {

// A label on the object's RectTransform (UTF-8), drawn by the renderer.
class Text : public Component {
public:
    enum class Align {
        UpperLeft,
        UpperCenter,
        UpperRight,
        MiddleLeft,
        MiddleCenter,
        MiddleRight,
        LowerLeft,
        LowerCenter,
        LowerRight,
    };

    float FontSize = 40.f;  // canvas units, the line height
    Vec4 Color{1.f};
    Align Alignment = Align::MiddleCenter;
    bool Bold = false;
    // Texts take no taps by default; a text over a button is usually its child anyway.
    bool RaycastTarget = false;
    // A dark edge drawn around the glyphs, so that the label reads over whatever shows behind
    // it (the field, a bright button): its colour, and its thickness as a share of the line
    // height. kAutoOutline gives light labels (DrawnColor's luminance above kLightLabel) an edge
    // of kDefaultOutline and dark ones none; 0 draws none.
    static constexpr float kAutoOutline = -1.f;
    static constexpr float kDefaultOutline = 0.06f;
    static constexpr float kMaxOutline = 0.12f;  // what the glyphs' distance field can give
    static constexpr float kLightLabel = 0.5f;
    // Height of a capital letter (or a digit) as a share of the line height, in DejaVu Sans.
    static constexpr float kCapHeight = 1493.f / 2384.f;
    Vec4 OutlineColor{0.03f, 0.05f, 0.1f, 1.f};
    float Outline = kAutoOutline;

    // The colour the label is drawn in under a disabled look of `grey` (0 none, 1 full): towards
    // grey and a little see-through.
    Vec4 DrawnColor(float grey = 0.f) const;
    // The outline's thickness (share of the line height, 0 for none) for a label drawn in `drawn`.
    float OutlineFor(Vec4 drawn) const;

    void SetText(std::string text) { m_Text = std::move(text); }
    const std::string& GetText() const { return m_Text; }

    // Width of the text on one line, canvas units. Uses the measure installed by the renderer
    // when there is one, else an estimate from DejaVu Sans proportions.
    float PreferredWidth() const;
    float PreferredHeight() const { return FontSize; }

    using MeasureFn = std::function<float(std::string_view text, float fontSize, bool bold)>;
    static void SetMeasureFunction(MeasureFn fn);
    // The estimate used without a renderer.
    static float EstimateWidth(std::string_view text, float fontSize, bool bold);

private:
    std::string m_Text;
};

}  // namespace sk
