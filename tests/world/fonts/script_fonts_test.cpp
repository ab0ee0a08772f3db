#include "world/fonts/script_fonts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/world_kit/canvas_kit.h"
#include "world/fonts/truetype_fonts.h"
#include "world/lib/world.h"

namespace qv7::world {
namespace {

using script::ObjId;
using testing::KitWorld;
using testing::ScopedEnv;

// Fonts of the package "KitFonts": Paged (four glyphs 6 wide, the third 12
// high, on two pages of which the second names nothing, two remap pairs
// for one code), Empty (no glyphs) and Short (glyphs 5 high).
KitWorld font_world(core::GameConfig config = {}) {
  testing::CanvasKit parts = testing::canvas_kit_parts();
  assets::Font paged = testing::grid_font(4, 6, 9, 2, {{0x416, 1}, {0x416, 2}, {0x41, 3}}, true);
  paged.characters[2].cell[3] = 12;
  paged.pages = {1, 99};
  const std::vector<std::string> textures = {"Page0"};
  const std::vector<testing::KitFont> fonts = {
      {"Paged", paged}, {"Empty", assets::Font{}}, {"Short", testing::grid_font(2, 4, 5)}};
  parts.kit.add_file("Textures/KitFonts.utx", testing::font_package(textures, fonts));
  return testing::build_canvas_world(parts, std::move(config));
}

core::GameConfig config_in(const testing::TempDir& dir, std::string language) {
  core::GameConfig config;
  config.system_dir = dir.path();
  config.language = std::move(language);
  return config;
}

TEST(ScriptFonts, PackageFontsBecomeGlyphTables) {
  KitWorld w = font_world();
  const ObjId font = testing::kit_object(w, "KitFonts.Paged");
  const SharedFontGlyphs glyphs = resolve_script_font(w.vm(), font);
  ASSERT_TRUE(glyphs);
  EXPECT_EQ(glyphs->glyphs.size(), 4u);
  EXPECT_EQ(glyphs->glyphs[1], (FontGlyph{8, 0, 6, 9, 0}));
  EXPECT_EQ(glyphs->page_refs, (std::vector<std::int32_t>{1, 99}));
  EXPECT_EQ(glyphs->pages,
            (std::vector<std::optional<ObjId>>{testing::kit_object(w, "KitFonts.Page0"), std::nullopt}));
  EXPECT_EQ(glyphs->remap_pairs.size(), 3u);
  EXPECT_EQ(glyphs->remap, (FontRemap{{0x416, 2}, {0x41, 3}}));
  EXPECT_EQ(glyphs->spacing, 2);
  EXPECT_EQ(glyphs->remap_all, 1);
  EXPECT_EQ(glyphs->line_height, 12.0f);
  // Kept: the same table comes back.
  EXPECT_EQ(resolve_script_font(w.vm(), font), glyphs);

  const SharedFontGlyphs empty = resolve_script_font(w.vm(), testing::kit_object(w, "KitFonts.Empty"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->line_height, 0.0f);

  // Not font data, or not from a package: absent, and remembered.
  const ObjId page = testing::kit_object(w, "KitFonts.Page0");
  EXPECT_FALSE(resolve_script_font(w.vm(), page));
  EXPECT_TRUE(w.world().font_glyphs.contains(page));
  EXPECT_FALSE(resolve_script_font(w.vm(), page));
  EXPECT_FALSE(resolve_script_font(w.vm(), w.add_object("Font", "MadeAtRunTime")));
}

TEST(ScriptFonts, LanguagesThatNeedTrueTypeAskForASubstituteSizedFromTheFont) {
  // A font switch that names no font: every substitute fails (and is kept
  // as failed), so the requests show in the load cache and the fonts fall
  // back to their own glyphs.
  ScopedEnv not_a_font("QV7_FONT", std::string(QV7_SOURCE_DIR) + "/CMakeLists.txt");
  testing::TempDir dir;
  KitWorld w = font_world(config_in(dir, "rus"));
  const struct {
    const char* font;
    std::uint32_t pixels;  // asked for
    float line_height;     // of the font's own glyphs
  } cases[] = {{"KitFonts.Empty", 13, 0.0f}, {"KitFonts.Short", 8, 5.0f}, {"KitFonts.Paged", 10, 12.0f}};
  for (const auto& c : cases) {
    const SharedFontGlyphs glyphs = resolve_script_font(w.vm(), testing::kit_object(w, c.font));
    ASSERT_TRUE(glyphs) << c.font;
    EXPECT_EQ(glyphs->line_height, c.line_height) << c.font;
    EXPECT_TRUE(w.world().font_loads.contains(FontLoadKey{"arial", c.pixels})) << c.font;
  }
  EXPECT_EQ(w.world().font_loads.size(), 3u);
  EXPECT_FALSE(resolve_script_font(w.vm(), w.add_object("Font", "MadeAtRunTime")));

  // The face comes from the localisation: Font1Name, else BigFontName.
  dir.write("QNFFont.rus", "[all]\r\nBigFontName=Big Face\r\n");
  KitWorld localised = font_world(config_in(dir, "rus"));
  EXPECT_TRUE(resolve_script_font(localised.vm(), testing::kit_object(localised, "KitFonts.Short")));
  EXPECT_TRUE(localised.world().font_loads.contains(FontLoadKey{"big face", 8}));
}

TEST(ScriptFonts, GuiFontNamesPickALocalisedFaceAndSize) {
  ScopedEnv not_a_font("QV7_FONT", std::string(QV7_SOURCE_DIR) + "/CMakeLists.txt");
  testing::TempDir dir;
  dir.write("QNFFont.int",
            "[all]\r\nFont3Name=Tiny Three\r\nFont4Name=Small Four\r\nMedFontName=Medium\r\n"
            "Font2Size=30\r\nBigFontSize=big\r\nTinyFontSize= 9 \r\n");
  KitWorld w = font_world(config_in(dir, "int"));
  const struct {
    const char* name;
    float height;
    FontLoadKey key;
  } cases[] = {
      {"GUISmallFont", 480.0f, {"small four", 13}},  // "small" takes Font4; no size: 16
      {"TinyLabel", 600.0f, {"tiny three", 9}},      // a trimmed size key
      {"MedHeader", 480.0f, {"medium", 24}},         // the alternative's size
      {"Huge", 480.0f, {"arial", 13}},               // no face; an unparsable size
      {"Huge", 0.0f, {"arial", 6}},                  // clamped
      {"Huge", -5.0f, {"arial", 6}},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(resolve_font_size(w.vm(), c.name, c.height).found);
    EXPECT_TRUE(w.world().font_loads.contains(c.key)) << c.name << " " << c.height;
  }
}

TEST(ScriptFonts, LanguagesThatNeedTrueType) {
  const struct {
    const char* configured;
    const char* packages;
    bool rus;
  } cases[] = {{"ger", "int", true}, {"geo", "int", true}, {"int", "int", false},
               {"eng", "int", false}, {"int", "rus", true}};
  for (const auto& c : cases) {
    core::GameConfig config;
    config.language = c.configured;
    KitWorld w = testing::canvas_kit_parts().kit.build(std::move(config));
    w.packages().language = c.packages;
    EXPECT_EQ(language_is_rus(w.vm()), c.rus) << c.configured << " " << c.packages;
  }
}

}  // namespace
}  // namespace qv7::world
