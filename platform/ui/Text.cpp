/*
 * Measures label text and chooses its drawn colour and outline. PreferredWidth asks the shared
 * measure function if one is set and otherwise uses EstimateWidth, which adds up approximate
 * advances from a built-in table. DrawnColor and OutlineFor weigh brightness with the same channel
 * shares, the latter on the colour it is handed.
 */
#include "platform/ui/Text.h"

#include <algorithm>

namespace sk {
namespace {

// One function for all texts, built on first use, so it can be set even while other static objects
// are still being initialised.
Text::MeasureFn& Measure() {
    static Text::MeasureFn fn;
    return fn;
}

// Advance widths of DejaVu Sans in ems, rounded; enough to size labels without the font file.
float Advance(char32_t c) {
    if (c == ' ') return 0.318f;
    if (c >= '0' && c <= '9') return 0.636f;
    switch (c) {
        case '.':
        case ',':
        case ':':
        case ';':
        case '!':
        case '\'':
        case '|':
            return 0.318f;
        case 'i':
        case 'j':
        case 'l':
            return 0.278f;
        case 'f':
        case 't':
        case 'r':
        case 'I':
            return 0.39f;
        case 'm':
            return 0.974f;
        case 'w':
            return 0.818f;
        case 'M':
        case 'W':
            return 0.9f;
        case '+':
        case '=':
        case '<':
        case '>':
            return 0.838f;
        case '%':
            return 0.95f;
        case '$':
            return 0.636f;
        case '-':
            return 0.361f;
        default:
            break;
    }
    if (c >= 'A' && c <= 'Z') return 0.7f;
    if (c >= 'a' && c <= 'z') return 0.61f;
    return 0.7f;  // anything else (symbols, other scripts): a wide-ish average
}

}  // namespace

void Text::SetMeasureFunction(MeasureFn fn) {
    // An empty function brings back the estimate.
    Measure() = std::move(fn);
}

float Text::EstimateWidth(std::string_view text, float fontSize, bool bold) {
    float ems = 0.f;
    for (size_t i = 0; i < text.size();) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        // One advance per UTF-8 code point; a broken sequence counts byte by byte.
        size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
        // The text ends inside this sequence: count the lead byte alone, so that i does not run
        // past the end.
        if (i + len > text.size()) len = 1;
        ems += Advance(len == 1 ? static_cast<char32_t>(b) : U'\x4E00');
        i += len;
    }
    return ems * fontSize * (bold ? 1.1f : 1.f);
}

float Text::PreferredWidth() const {
    if (Measure()) return Measure()(m_Text, FontSize, Bold);
    return EstimateWidth(m_Text, FontSize, Bold);
}

Vec4 Text::DrawnColor(float grey) const {
    if (grey <= 0.f) return Color;
    const float l = 0.3f * Color.r + 0.59f * Color.g + 0.11f * Color.b;
    // White at full grey has l = 1 and becomes 0.9 in each channel, with alpha cut to 0.75 of its
    // value.
    return Vec4(glm::mix(Vec3(Color), Vec3(l * 0.8f + 0.1f), grey), Color.a * (1.f - 0.25f * grey));
}

float Text::OutlineFor(Vec4 drawn) const {
    // Zero or more is an explicit width, capped; a negative value leaves the choice to brightness,
    // so light text gets the default outline and dark text none.
    if (Outline >= 0.f) return std::min(Outline, kMaxOutline);
    const float l = 0.3f * drawn.r + 0.59f * drawn.g + 0.11f * drawn.b;
    return l > kLightLabel ? kDefaultOutline : 0.f;
}

}  // namespace sk
