#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sk {

// Decodes one code point of UTF-8 at `i` and advances `i`; bad bytes give U+FFFD.
uint32_t NextCodepoint(std::string_view s, size_t& i);

// A TrueType font rasterised on demand into a signed-distance atlas (one byte per texel), so
// one atlas serves every text size. CPU only; the renderer uploads the atlas when it changes.
class Font {
public:
    static constexpr int kAtlasSize = 1024;
    static constexpr float kBaseSize = 48.f;  // pixel height the glyphs are rasterised at
    static constexpr int kPadding = 6;        // distance-field margin, texels

    struct Glyph {
        bool Valid = false;
        // Quad relative to the pen on the baseline, in pixels at kBaseSize, y up.
        float X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
        float U0 = 0, V0 = 0, U1 = 0, V1 = 0;
        float Advance = 0;  // pixels at kBaseSize
    };

    bool Load(const std::string& path);
    bool Loaded() const { return !m_Data.empty(); }

    // Line metrics at kBaseSize: the line height is kBaseSize (ascent - descent).
    float Ascent() const { return m_Ascent; }
    float Descent() const { return m_Descent; }

    const Glyph& Get(uint32_t codepoint);
    float Kerning(uint32_t a, uint32_t b) const;  // pixels at kBaseSize
    bool HasGlyph(uint32_t codepoint) const;
    // Width of one line in pixels for a line height of `pixelHeight`.
    float MeasureLine(std::string_view utf8, float pixelHeight) const;

    // Rasterises, ahead of their first use, the glyphs the font has that are not in the atlas
    // yet, walking the code points below kPrepareEnd in order: at most `maxGlyphs` glyphs a call
    // (and a bounded number of code points looked at). True once all are in. Meant for a font cut
    // to the glyphs a program shows (the web build's), so that no frame pays for a new glyph.
    bool PrepareGlyphs(int maxGlyphs);
    static constexpr uint32_t kPrepareEnd = 0x3000;
    // The glyphs of `utf8` not in the atlas yet, rasterised as drawing it would, while `budget`
    // (glyphs) lasts: each glyph made takes one. True once every glyph of the text is in.
    bool PrepareText(std::string_view utf8, int& budget);

    const std::vector<uint8_t>& Atlas() const { return m_Atlas; }
    bool AtlasDirty() const { return m_Dirty; }
    // The atlas rows [first, end) written since the last ClearDirty().
    int DirtyFirstRow() const { return m_DirtyFirst; }
    int DirtyEndRow() const { return m_DirtyEnd; }
    void ClearDirty() {
        m_Dirty = false;
        m_DirtyFirst = kAtlasSize;
        m_DirtyEnd = 0;
    }

private:
    std::vector<unsigned char> m_Data;
    std::vector<unsigned char> m_Info;  // stbtt_fontinfo, kept opaque here
    float m_Scale = 1.f;
    float m_Ascent = 0.f, m_Descent = 0.f;
    std::unordered_map<uint32_t, Glyph> m_Glyphs;
    std::vector<uint8_t> m_Atlas;
    int m_PenX = 1, m_PenY = 1, m_RowH = 0;
    bool m_Dirty = false;
    int m_DirtyFirst = kAtlasSize, m_DirtyEnd = 0;
    uint32_t m_PrepareNext = ' ';  // the next code point PrepareGlyphs looks at
};

}  // namespace sk
