/*
 * Decodes UTF-8 and turns a TrueType font's glyphs into distance-field bitmaps packed into one
 * square atlas. After a successful Load, Get rasterises a glyph on its first request and caches
 * its quad, texture coordinates and advance; PrepareGlyphs and PrepareText call it ahead of
 * drawing within a budget. The atlas fills in rows, and a glyph keeps its place until the next
 * Load. Kerning and MeasureLine read the font directly and leave the atlas alone.
 */
#include "platform/render/gl/Font.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "stb_truetype.h"

namespace sk {

uint32_t NextCodepoint(std::string_view s, size_t& i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    // The lead byte's top bits tell how many bytes follow: 0xE2 >> 4 is 0xE, so two. A stray
    // continuation byte matches no pattern and gives -1.
    int extra = (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    // A sequence cut short by the end of the string also lands here; stepping one byte keeps the
    // caller's loop moving.
    if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    // The mask keeps the lead byte's payload, and each following byte adds six bits: E2 82 AC goes
    // 0x2, 0x82, 0x20AC.
    uint32_t cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) {
            // Skips only the lead byte, so the byte that broke the sequence is decoded afresh and
            // may start a character.
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += static_cast<size_t>(extra) + 1;
    return cp;
}

namespace {
stbtt_fontinfo* Info(std::vector<unsigned char>& v) {
    return reinterpret_cast<stbtt_fontinfo*>(v.data());
}
const stbtt_fontinfo* Info(const std::vector<unsigned char>& v) {
    return reinterpret_cast<const stbtt_fontinfo*>(v.data());
}
}  // namespace

bool Font::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.empty()) return false;
    m_Info.assign(sizeof(stbtt_fontinfo), 0);
    if (!stbtt_InitFont(Info(m_Info), data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0))) {
        m_Info.clear();
        return false;
    }
    m_Data = std::move(data);
    // The font info points into the data buffer, which must not move again: re-init on the
    // buffer's final home.
    stbtt_InitFont(Info(m_Info), m_Data.data(), stbtt_GetFontOffsetForIndex(m_Data.data(), 0));
    m_Scale = stbtt_ScaleForPixelHeight(Info(m_Info), kBaseSize);
    int asc = 0, desc = 0, gap = 0;
    stbtt_GetFontVMetrics(Info(m_Info), &asc, &desc, &gap);
    m_Ascent = static_cast<float>(asc) * m_Scale;
    m_Descent = static_cast<float>(desc) * m_Scale;
    m_Atlas.assign(static_cast<size_t>(kAtlasSize) * kAtlasSize, 0);
    // Cached texture coordinates refer to the old atlas, so the cache and the pen restart together
    // with it.
    m_Glyphs.clear();
    m_PenX = m_PenY = 1;
    m_RowH = 0;
    m_Dirty = true;
    // Marks every row, so that the next upload replaces the whole texture.
    m_DirtyFirst = 0;
    m_DirtyEnd = kAtlasSize;
    m_PrepareNext = ' ';
    return true;
}

bool Font::HasGlyph(uint32_t codepoint) const {
    return Loaded() && stbtt_FindGlyphIndex(Info(m_Info), static_cast<int>(codepoint)) != 0;
}

// The result is cached under the requested code point even when '?' stands in for it. The
// reference survives later insertions, but not a Load.
const Font::Glyph& Font::Get(uint32_t codepoint) {
    auto it = m_Glyphs.find(codepoint);
    if (it != m_Glyphs.end()) return it->second;
    Glyph g;
    if (Loaded()) {
        int cp = static_cast<int>(codepoint);
        if (!HasGlyph(codepoint) && codepoint != ' ') cp = '?';
        int adv = 0, lsb = 0;
        stbtt_GetCodepointHMetrics(Info(m_Info), cp, &adv, &lsb);
        g.Advance = static_cast<float>(adv) * m_Scale;
        int w = 0, h = 0, xoff = 0, yoff = 0;
        // 128 marks the outline, and the value drops by 128/6 per pixel outwards, reaching 0 at
        // the edge of the six-texel padding.
        unsigned char* sdf =
            stbtt_GetCodepointSDF(Info(m_Info), m_Scale, cp, kPadding, 128,
                                  128.f / static_cast<float>(kPadding), &w, &h, &xoff, &yoff);
        g.Valid = true;
        if (sdf && w > 0 && h > 0) {
            // A new row starts below the tallest glyph of the last one; the spare texel keeps
            // neighbours apart when sampled.
            if (m_PenX + w + 1 > kAtlasSize) {
                m_PenX = 1;
                m_PenY += m_RowH + 1;
                m_RowH = 0;
            }
            // A glyph that no longer fits keeps its advance but has an empty quad, so the text
            // around it stays spaced.
            if (m_PenY + h + 1 <= kAtlasSize) {
                for (int y = 0; y < h; ++y)
                    std::memcpy(&m_Atlas[static_cast<size_t>(m_PenY + y) * kAtlasSize + m_PenX], sdf + y * w,
                                static_cast<size_t>(w));
                float inv = 1.f / static_cast<float>(kAtlasSize);
                g.U0 = static_cast<float>(m_PenX) * inv;
                g.V0 = static_cast<float>(m_PenY) * inv;
                g.U1 = static_cast<float>(m_PenX + w) * inv;
                g.V1 = static_cast<float>(m_PenY + h) * inv;
                // stb's y offset points down from the baseline; ours goes up.
                g.X0 = static_cast<float>(xoff);
                g.X1 = static_cast<float>(xoff + w);
                // With yoff -30 and h 36, the quad runs from -6 to 30 around the baseline.
                g.Y0 = static_cast<float>(-(yoff + h));
                g.Y1 = static_cast<float>(-yoff);
                m_PenX += w + 1;
                m_RowH = std::max(m_RowH, h);
                m_Dirty = true;
                m_DirtyFirst = std::min(m_DirtyFirst, m_PenY);
                m_DirtyEnd = std::max(m_DirtyEnd, m_PenY + h);
            }
        }
        if (sdf) stbtt_FreeSDF(sdf, nullptr);
    }
    return m_Glyphs.emplace(codepoint, g).first->second;
}

bool Font::PrepareGlyphs(int maxGlyphs) {
    // With no font there is nothing to wait for, so a caller polling for completion is let
    // through.
    if (!Loaded()) return true;
    // Looking a code point up is cheap, rasterising one dear: both are bounded per call.
    constexpr int kLooksPerCall = 2048;
    int made = 0;
    // m_PrepareNext carries the walk over to the next call; the range from the space to 0x3000
    // takes at least six calls.
    for (int looks = 0; m_PrepareNext < kPrepareEnd && looks < kLooksPerCall && made < maxGlyphs; ++looks) {
        const uint32_t cp = m_PrepareNext++;
        // Code points the font lacks are passed over, as Get would spend atlas room on a '?' for
        // each.
        if (m_Glyphs.count(cp) || !HasGlyph(cp)) continue;
        Get(cp);
        ++made;
    }
    return m_PrepareNext >= kPrepareEnd;
}

bool Font::PrepareText(std::string_view utf8, int& budget) {
    if (!Loaded()) return true;
    for (size_t i = 0; i < utf8.size();) {
        const uint32_t cp = NextCodepoint(utf8, i);
        if (cp == '\n' || m_Glyphs.count(cp)) continue;
        // Tested after the cache lookup, so text already in the atlas succeeds even with no budget
        // left.
        if (budget <= 0) return false;
        Get(cp);
        --budget;
    }
    return true;
}

float Font::Kerning(uint32_t a, uint32_t b) const {
    if (!Loaded()) return 0.f;
    return static_cast<float>(
               stbtt_GetCodepointKernAdvance(Info(m_Info), static_cast<int>(a), static_cast<int>(b))) *
           m_Scale;
}

float Font::MeasureLine(std::string_view utf8, float pixelHeight) const {
    if (!Loaded()) return 0.f;
    float w = 0.f;
    uint32_t prev = 0;
    for (size_t i = 0; i < utf8.size();) {
        uint32_t cp = NextCodepoint(utf8, i);
        if (cp == '\n') break;
        int adv = 0, lsb = 0;
        stbtt_GetCodepointHMetrics(Info(m_Info), static_cast<int>(cp), &adv, &lsb);
        w += static_cast<float>(adv) * m_Scale;
        // Zero stands for no previous character, so the first gets no kerning.
        if (prev) w += Kerning(prev, cp);
        prev = cp;
    }
    // The sum is in pixels at kBaseSize: 100 there becomes 50 at a height of 24.
    return w * pixelHeight / kBaseSize;
}

}  // namespace sk
