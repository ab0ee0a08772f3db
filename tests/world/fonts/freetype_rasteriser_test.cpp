#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/loader.h"
#include "support/truetype_builder.h"
#include "world/fonts/font_rasteriser.h"
#include "world/fonts/truetype_fonts.h"

namespace qv7::world {
namespace {

// A font of 1000 units: the space, 'A' (a box from 100 to 500 across and 0
// to 650 up), 'g' (50 to 450 across, -200 to 400 up) and '|' (no width).
std::vector<std::uint8_t> small_font() {
  testing::TrueTypeFace face;
  face.glyphs = {{.code = ' ', .advance = 300},
                 {.code = 'A', .advance = 600, .box = std::array<std::int16_t, 4>{100, 0, 500, 650}},
                 {.code = 'g', .advance = 500, .box = std::array<std::int16_t, 4>{50, -200, 450, 400}},
                 {.code = '|', .advance = 200, .box = std::array<std::int16_t, 4>{100, 0, 100, 650}}};
  return testing::truetype_font(face);
}

TEST(FreeTypeRasteriser, AnswersMetricsAndCoverageInPixels) {
  std::unique_ptr<FontFace> face = system_font_rasteriser().parse(small_font());
  ASSERT_TRUE(face);
  EXPECT_EQ(face->units_per_em(), 1000.0f);
  ASSERT_TRUE(face->line_metrics());
  EXPECT_EQ(face->line_metrics()->ascent, 800.0f);
  EXPECT_EQ(face->line_metrics()->descent, -200.0f);
  EXPECT_EQ(face->glyph_index(' '), 1u);
  EXPECT_EQ(face->glyph_index('A'), 2u);
  EXPECT_EQ(face->glyph_index('B'), 0u);
  EXPECT_FALSE(face->has_glyph(0x416));

  // At 10 pixels 'A' covers columns 1 to 4 and rows 0 to 6.5 above the
  // baseline: seven rows, the top one half covered.
  const GlyphBitmap a = face->rasterise(2, 10);
  EXPECT_EQ(a.advance, 6.0f);
  EXPECT_EQ(face->advance(2, 10), 6.0f);
  EXPECT_EQ((std::vector<std::int64_t>{a.xmin, a.ymin, a.width, a.height}),
            (std::vector<std::int64_t>{1, 0, 4, 7}));
  ASSERT_EQ(a.coverage.size(), 28u);
  EXPECT_GT(a.coverage[0], 100);
  EXPECT_LT(a.coverage[0], 155);
  EXPECT_EQ(a.coverage[27], 255);
  // 'g' reaches two pixels below the baseline.
  const GlyphBitmap g = face->rasterise(3, 10);
  EXPECT_EQ(g.ymin, -2);
  EXPECT_EQ(g.height, 6u);
  // An outline without width: no bitmap to copy.
  EXPECT_TRUE(face->rasterise(4, 10).coverage.empty());
  // The space has an advance and no ink.
  const GlyphBitmap space = face->rasterise(1, 20);
  EXPECT_EQ(space.advance, 6.0f);
  EXPECT_EQ(space.width * space.height, 0u);
}

TEST(FreeTypeRasteriser, BytesThatAreNoFontDoNotParse) {
  const std::string text = "not a font at all";
  for (const std::vector<std::uint8_t>& bytes :
       {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>(text.begin(), text.end())}) {
    EXPECT_FALSE(system_font_rasteriser().parse(bytes));
  }
}

TEST(FreeTypeRasteriser, ASmallFontFillsAnAtlas) {
  std::unique_ptr<FontFace> face = system_font_rasteriser().parse(small_font());
  ASSERT_TRUE(face);
  const std::vector<char32_t> charset = font_charset("int");
  const std::optional<FontAtlas> atlas = build_font_atlas(*face, {}, charset, 10);
  ASSERT_TRUE(atlas);
  // Line height ceil(8 + 2) = 10; code points the font lacks draw glyph 0,
  // 5 wide.
  EXPECT_EQ(atlas->glyphs[0], (FontGlyph{0, 0, 3, 10, 0}));
  EXPECT_EQ(atlas->glyphs['A' - ' '].usize, 6);
  EXPECT_EQ(atlas->glyphs['B' - ' '].usize, 5);
  EXPECT_EQ(atlas->image->width, 1024u);
}

}  // namespace
}  // namespace qv7::world
