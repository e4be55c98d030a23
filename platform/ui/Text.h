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
