// The signed-distance font atlas: glyphs rasterised ahead of use, and the rows a new glyph
// writes, which are all the renderer uploads.
#include <gtest/gtest.h>

#include <cstddef>

#include "platform/render/gl/Font.h"

namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// True when every texel outside rows [first, end) is still empty.
bool EmptyOutside(const sk::Font& f, int first, int end) {
    const auto& a = f.Atlas();
    for (int y = 0; y < sk::Font::kAtlasSize; ++y) {
        if (y >= first && y < end) continue;
        for (int x = 0; x < sk::Font::kAtlasSize; ++x)
            if (a[static_cast<size_t>(y) * sk::Font::kAtlasSize + x] != 0) return false;
    }
    return true;
}

}  // namespace

TEST(FontTest, NewGlyphsMarkTheRowsTheyWroteAndPreparedOnesWriteNothingLater) {
    sk::Font f;
    ASSERT_TRUE(f.Load(kFont));
    EXPECT_EQ(f.DirtyFirstRow(), 0);
    EXPECT_EQ(f.DirtyEndRow(), sk::Font::kAtlasSize) << "a fresh atlas is uploaded whole";
    f.ClearDirty();
    EXPECT_FALSE(f.AtlasDirty());

    f.Get('W');
    ASSERT_TRUE(f.AtlasDirty());
    ASSERT_LT(f.DirtyFirstRow(), f.DirtyEndRow());
    EXPECT_TRUE(EmptyOutside(f, f.DirtyFirstRow(), f.DirtyEndRow()));

    // Ahead of use, a few at a time, from the space on: ' ' '!' '"' '#'.
    f.ClearDirty();
    EXPECT_FALSE(f.PrepareGlyphs(4)) << "the full font has far more";
    EXPECT_TRUE(f.AtlasDirty());
    f.ClearDirty();
    for (char c : {' ', '!', '"', '#', 'W'}) f.Get(static_cast<unsigned char>(c));
    EXPECT_FALSE(f.AtlasDirty()) << "those glyphs were in the atlas already";
    f.Get('$');
    EXPECT_TRUE(f.AtlasDirty()) << "the fifth was left for the next call";
}
