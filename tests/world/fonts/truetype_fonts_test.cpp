#include "world/fonts/truetype_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "assets/loader.h"
#include "core/numeric.h"
#include "world/fonts/fake_font.h"
#include "script/objects.h"
#include "script/vm.h"
#include "support/dejavu_font.h"
#include "support/scoped_env.h"
#include "support/world_kit/canvas_kit.h"
#include "world/fonts/script_fonts.h"
#include "world/lib/world.h"

namespace qv7::world {
namespace {

using testing::FakeFace;
using testing::FakeGlyph;
using testing::FakeRasteriser;
using testing::KitWorld;
using testing::ScopedEnv;

std::vector<char32_t> letters(std::size_t count) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(U'A' + static_cast<char32_t>(i));
  return out;
}

std::optional<FontAtlas> atlas_of(FakeFace& face, const std::vector<char32_t>& charset,
                                  std::uint32_t px = 20) {
  return build_font_atlas(face, {}, charset, px);
}

std::uint8_t alpha_at(const assets::TextureRgba& image, std::uint32_t column, std::uint32_t row) {
  return image.rgba[(std::size_t{row} * image.width + column) * 4 + 3];
}

TEST(FontAtlas, RowsAreOneLineHeightAndAGapApartInAPowerOfTwoAtlas) {
  // Units 20 at 20 pixels: ascent 16 and descent -4 give a line height of
  // 20; cells 100 wide put ten on a row.
  FakeFace face;
  face.glyph.advance = 100.0f;
  const struct {
    std::size_t glyphs;
    std::int32_t last_row;
    std::uint32_t height;
  } cases[] = {{25, 42, 64}, {31, 63, 128}, {1, 0, 32}};
  for (const auto& c : cases) {
    const std::optional<FontAtlas> atlas = atlas_of(face, letters(c.glyphs));
    ASSERT_TRUE(atlas) << c.glyphs;
    EXPECT_EQ(atlas->glyphs.back().v, c.last_row) << c.glyphs;
    EXPECT_EQ(atlas->image->width, 1024u);
    EXPECT_EQ(atlas->image->height, c.height) << c.glyphs;
    EXPECT_EQ(atlas->image->rgba.size(), std::size_t{1024} * c.height * 4);
  }
  const std::optional<FontAtlas> atlas = atlas_of(face, letters(11));
  EXPECT_EQ(atlas->glyphs[9], (FontGlyph{909, 0, 100, 20, 0}));
  EXPECT_EQ(atlas->glyphs[10], (FontGlyph{0, 21, 100, 20, 0}));
  EXPECT_EQ(atlas->remap_pairs[10], (FontRemapPair{'K', 10}));

  // Code points the face lacks take glyph 0, rasterised once for a run.
  FakeFace gaps;
  gaps.missing = {'B', 'C'};
  ASSERT_TRUE(atlas_of(gaps, {'A', 'B', 'C', 'D'}));
  EXPECT_EQ(gaps.rasterised, (std::vector<std::uint32_t>{'A', 0, 'D'}));
}

TEST(FontAtlas, CellsWrapWhenTheyWouldReachColumn1025AndStayWithinTheAtlasWidth) {
  FakeFace face;
  face.glyphs = {{'a', {.advance = 1000.0f}}, {'b', {.advance = 23.0f}}, {'c', {.advance = 1.0f}},
                 {'d', {.advance = 24.0f}},   {'e', {.advance = 5000.0f}}, {'f', {.advance = 0.4f}}};
  const std::optional<FontAtlas> atlas = atlas_of(face, {'a', 'b', 'c', 'a', 'd', 'e', 'f'});
  ASSERT_TRUE(atlas);
  const std::vector<FontGlyph> expected = {
      {0, 0, 1000, 20, 0},     {1001, 0, 23, 20, 0},   // ends at 1024: stays
      {0, 21, 1, 20, 0},                               // 1025 + 1 reaches past: wraps
      {2, 21, 1000, 20, 0},    {0, 42, 24, 20, 0},     // 1003 + 24 wraps
      {0, 63, 1024, 20, 0},                            // 5000 pixels: as wide as the atlas
      {0, 84, 1, 20, 0},                               // rounds to 0: at least 1
  };
  EXPECT_EQ(atlas->glyphs, expected);
}

TEST(FontAtlas, BitmapsLandByTheirOffsetsAndOnlyInkOutsideTheAtlasIsDropped) {
  // Baseline 16: a bitmap's top row lands at 16 - height - ymin.
  FakeFace face;
  face.glyphs = {
      {'A', {.advance = 10.0f, .xmin = -1, .ymin = -3, .width = 3, .height = 5, .ink = 200}},
      {'B', {.advance = 10.0f, .xmin = -1, .ymin = 0, .width = 1, .height = 1, .ink = 150}},
      {'C', {.advance = 10.0f, .xmin = 0, .ymin = 30, .width = 1, .height = 1, .ink = 99}},
  };
  const std::optional<FontAtlas> atlas = atlas_of(face, {'A', 'B', 'C'});
  ASSERT_TRUE(atlas);
  const assets::TextureRgba& image = *atlas->image;
  // A: columns -1 (dropped), 0 and 1, rows 14 to 18.
  for (std::uint32_t row = 14; row <= 18; ++row) {
    EXPECT_EQ(alpha_at(image, 0, row), 200) << row;
    EXPECT_EQ(alpha_at(image, 1, row), 200) << row;
  }
  const std::size_t ink0 = (std::size_t{14} * 1024 + 0) * 4;
  EXPECT_EQ((std::vector<std::uint8_t>(image.rgba.begin() + ink0, image.rgba.begin() + ink0 + 4)),
            (std::vector<std::uint8_t>{255, 255, 255, 200}));
  // B, in the cell at 11, reaches back into the gap column 10.
  EXPECT_EQ(alpha_at(image, 10, 15), 150);
  // C would start 15 rows above the atlas.
  const auto inked = std::count_if(image.rgba.begin(), image.rgba.end(), [](std::uint8_t b) { return b != 0; });
  EXPECT_EQ(inked, (2 * 5 + 1) * 4);
}

TEST(FontAtlas, FailsWithoutLineMetricsOrWhenItWouldBeTallerThanATexture) {
  FakeFace face;
  face.metrics.reset();
  EXPECT_FALSE(atlas_of(face, letters(3)));
  // One font unit to the em at 6 pixels: a line 60000 pixels high. Nothing
  // is rasterised for it.
  FakeFace tall;
  tall.units = 1.0f;
  tall.metrics = FontLineMetrics{10000.0f, 0.0f};
  EXPECT_FALSE(atlas_of(tall, letters(3), 6));
  EXPECT_TRUE(tall.rasterised.empty());
}

// Reads every path it is asked for into `asked`; answers the bytes given
// for a path, and nothing otherwise.
struct RecordingSource {
  std::vector<std::string>* asked;
  std::map<std::string, std::string> files;
  std::optional<std::vector<std::uint8_t>> operator()(const std::filesystem::path& path) const {
    asked->push_back(path.string());
    const auto found = files.find(path.string());
    if (found == files.end()) return std::nullopt;
    return std::vector<std::uint8_t>(found->second.begin(), found->second.end());
  }
};

TEST(TrueTypeFonts, SearchesFoldersThenNamesThenTheFullPaths) {
  KitWorld w = testing::canvas_kit();
  FakeRasteriser fake;
  std::vector<std::string> asked;
  const FontSystem nothing{&fake, RecordingSource{&asked, {}}};
  {
    ScopedEnv font("QV7_FONT", "/chosen.ttf");
    ScopedEnv windows("WINDIR", "D:\\Win");
    EXPECT_FALSE(load_font_with(w.vm(), "MS Sans Serif Arial", 16, nothing).found);
  }
  std::vector<std::string> expected = {"/chosen.ttf"};
  for (const char* folder : {"D:\\Win\\Fonts", "/system/fonts", "/usr/share/fonts/truetype/dejavu"}) {
    for (const char* name : {"micross.ttf", "arial.ttf", "tahoma.ttf", "arial.ttf", "segoeui.ttf"}) {
      expected.push_back(std::string(folder) + "/" + name);
    }
  }
  for (const char* path :
       {"/system/fonts/Roboto-Regular.ttf", "/system/fonts/DroidSans.ttf", testing::kDejaVuSansPath}) {
    expected.push_back(path);
  }
  EXPECT_EQ(asked, expected);

  // Without the switches: the Windows folder stands in, and a plain face
  // starts with tahoma.ttf.
  asked.clear();
  ScopedEnv no_font("QV7_FONT", std::nullopt);
  ScopedEnv no_windows("WINDIR", std::nullopt);
  EXPECT_FALSE(load_font_with(w.vm(), "Plain", 16, nothing).found);
  ASSERT_EQ(asked.size(), 3u * 3u + 3u);
  EXPECT_EQ(asked[0], "C:\\Windows\\Fonts/tahoma.ttf");
  EXPECT_EQ(asked[3], "/system/fonts/tahoma.ttf");
  EXPECT_EQ(fake.parsed, 0);
}

TEST(TrueTypeFonts, TheFirstReadableFileDecidesAndEveryAnswerIsKept) {
  KitWorld w = testing::canvas_kit();
  ScopedEnv no_font("QV7_FONT", std::nullopt);
  ScopedEnv no_windows("WINDIR", std::nullopt);
  FakeRasteriser fake;
  std::vector<std::string> asked;
  // The second candidate reads but does not parse: the good file after it
  // is never tried.
  const FontSystem system{&fake, RecordingSource{&asked,
                                                 {{"C:\\Windows\\Fonts/arial.ttf", "not a font"},
                                                  {"C:\\Windows\\Fonts/segoeui.ttf", std::string(testing::kFakeFontBytes)}}}};
  EXPECT_FALSE(load_font_with(w.vm(), "Broken", 16, system).found);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_FALSE(load_font_with(w.vm(), "BROKEN", 16, system).found);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(fake.parsed, 1);

  // Requests are clamped to 6..96 before the cache is asked; the face is
  // kept in the case of the first request.
  const FontSystem good{
      &fake, RecordingSource{&asked, {{"C:\\Windows\\Fonts/tahoma.ttf", std::string(testing::kFakeFontBytes)}}}};
  const FontLoad small = load_font_with(w.vm(), "Face", 0, good);
  ASSERT_TRUE(small.found);
  EXPECT_EQ(load_font_with(w.vm(), "FACE", 6, good).font, small.font);
  EXPECT_EQ(load_font_with(w.vm(), "face", 200, good).font,
            load_font_with(w.vm(), "Face", 96, good).font);
  EXPECT_EQ(script::object_name(w.vm().db, small.font), "NativeFont_Face_6");
  World& world = w.world();
  EXPECT_TRUE(world.font_loads.contains(FontLoadKey{"face", 6}));
  EXPECT_TRUE(world.font_loads.contains(FontLoadKey{"face", 96}));
  EXPECT_FALSE(world.font_loads.contains(FontLoadKey{"face", 200}));

  // The records: the font's glyphs on one page, its atlas.
  const std::shared_ptr<const NativeFont> native = world.native_fonts.at(small.font);
  EXPECT_EQ(native->glyphs.size(), 430u);
  EXPECT_EQ(script::object_name(w.vm().db, native->texture), "NativeFont_Face_6");
  EXPECT_EQ(world.runtime_textures.at(native->texture)->width, 1024u);
  EXPECT_FALSE(world.runtime_textures.at(native->texture)->masked);
  const SharedFontGlyphs glyphs = resolve_script_font(w.vm(), small.font);
  ASSERT_TRUE(glyphs);
  EXPECT_EQ(glyphs->pages, (std::vector<std::optional<script::ObjId>>{native->texture}));
  EXPECT_EQ(glyphs->spacing, 0);
  EXPECT_EQ(glyphs->remap_all, 1);
  // The guillemets' second cells win the remap.
  EXPECT_EQ(glyphs->remap.at(0xAB), 425);
}

// However many faces a script asks for, a World keeps kMaxFontLoads
// answers: a face name longer than any system's, or a new face past them,
// fails without a search and is not kept.
TEST(TrueTypeFonts, AWorldKeepsAtMostTheBoundOfAnswers) {
  KitWorld w = testing::canvas_kit();
  ScopedEnv font("QV7_FONT", "/none.ttf");
  FakeRasteriser fake;
  std::vector<std::string> asked;
  const FontSystem nothing{&fake, RecordingSource{&asked, {}}};
  EXPECT_FALSE(load_font_with(w.vm(), std::string(kMaxFontFaceBytes + 1, 'x'), 16, nothing).found);
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(w.world().font_loads.empty());
  for (std::size_t i = 0; i < kMaxFontLoads; ++i) {
    EXPECT_FALSE(load_font_with(w.vm(), "Face" + std::to_string(i), 16, nothing).found);
  }
  EXPECT_EQ(w.world().font_loads.size(), kMaxFontLoads);
  asked.clear();
  EXPECT_FALSE(load_font_with(w.vm(), "OneMore", 16, nothing).found);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(w.world().font_loads.size(), kMaxFontLoads);
}

TEST(TrueTypeFonts, ANativeFontGoesWithItsWorld) {
  KitWorld w = testing::canvas_kit();
  FakeRasteriser fake;
  std::vector<std::string> asked;
  ScopedEnv font("QV7_FONT", "/fake.ttf");
  const FontSystem system{&fake, RecordingSource{&asked, {{"/fake.ttf", std::string(testing::kFakeFontBytes)}}}};
  const FontLoad before = load_font_with(w.vm(), "Face", 12, system);
  ASSERT_TRUE(before.found);
  w.attach_fresh_world();
  EXPECT_FALSE(resolve_script_font(w.vm(), before.font));
  const FontLoad after = load_font_with(w.vm(), "Face", 12, system);
  ASSERT_TRUE(after.found);
  EXPECT_NE(after.font, before.font);
}

// The system's rasteriser over DejaVu Sans, at the smallest size (each load
// rasterises every glyph of the charset).
TEST(TrueTypeFonts, DejaVuSansLoadsIntoOneAtlas) {
  KitWorld w = testing::canvas_kit();
  {
    ScopedEnv font("QV7_FONT", testing::kDejaVuSansPath);
    const FontLoad load = load_font(w.vm(), "DejaVu", 6);
    ASSERT_TRUE(load.found);
    const NativeFont& native = *w.world().native_fonts.at(load.font);
    ASSERT_EQ(native.glyphs.size(), 430u);
    const assets::TextureRgba& atlas = *w.world().runtime_textures.at(native.texture);
    EXPECT_EQ(atlas.width, 1024u);
    EXPECT_EQ(atlas.height & (atlas.height - 1), 0u);
    EXPECT_EQ(atlas.rgba.size(), std::size_t{atlas.width} * atlas.height * 4);
    EXPECT_GT(std::count_if(atlas.rgba.begin(), atlas.rgba.end(), [](std::uint8_t b) { return b != 0; }), 0);
    EXPECT_GE(native.glyphs[0].usize, 1);  // the space
    EXPECT_EQ(native.remap_pairs[0], (FontRemapPair{' ', 0}));
  }
  {
    // A switch naming a file that is no font fails the load, and the
    // failure is kept (200 pixels ask for 96); one naming no file is passed
    // over to the fallback files.
    ScopedEnv font("QV7_FONT", std::string(QV7_SOURCE_DIR) + "/CMakeLists.txt");
    EXPECT_FALSE(load_font(w.vm(), "Other", 200).found);
    EXPECT_TRUE(w.world().font_loads.contains(FontLoadKey{"other", 96}));
  }
  ScopedEnv missing("QV7_FONT", std::string(QV7_BINARY_DIR) + "/no-such-font.ttf");
  EXPECT_FALSE(load_font(w.vm(), "Other", 96).found);
  EXPECT_TRUE(load_font(w.vm(), "Missing", 6).found);
}

TEST(TrueTypeFonts, GeorgianAddsItsLettersFromTheExtraFaces) {
  core::GameConfig config;
  config.language = "geo";
  KitWorld w = testing::canvas_kit_parts().kit.build(std::move(config));
  ScopedEnv font("QV7_FONT", testing::kDejaVuSansPath);
  const FontLoad load = load_font(w.vm(), "DejaVu", 6);
  ASSERT_TRUE(load.found);
  const NativeFont& native = *w.world().native_fonts.at(load.font);
  ASSERT_EQ(native.glyphs.size(), 478u);
  // U+10FD is in no face here: its cell is the main face's glyph 0.
  std::optional<std::vector<std::uint8_t>> bytes = read_font_file(testing::kDejaVuSansPath);
  ASSERT_TRUE(bytes);
  std::unique_ptr<FontFace> face = system_font_rasteriser().parse(std::move(*bytes));
  ASSERT_TRUE(face);
  ASSERT_EQ(face->glyph_index(0x10FD), 0u);
  const std::int32_t notdef = std::max(1, core::float_round_to_int_saturating(face->advance(0, 6)));
  EXPECT_EQ(native.glyphs[430 + 0x10FD - 0x10D0].usize, notdef);
}

TEST(TrueTypeFonts, Charsets) {
  const std::vector<char32_t> charset = font_charset("int");
  EXPECT_EQ(charset.size(), 430u);
  EXPECT_EQ(std::count(charset.begin(), charset.end(), U'\u00AB'), 2);
  EXPECT_EQ(font_charset("geo").size(), 478u);
  EXPECT_EQ(font_charset("geo").back(), U'\u10FF');
}

}  // namespace
}  // namespace qv7::world
