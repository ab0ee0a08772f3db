/*
 * Checks the text layer under the canvas natives: choosing a glyph for a character, scaling by
 * canvas width, drawing glyphs as tiles, measuring and wrapping. Canvas text takes its font and
 * ClipX from the canvas object and grows on wide canvases, while the gui functions are handed a
 * font and stay unscaled. Drawing returns the extent it covered, which the tests compare with the
 * measuring functions, so the two must agree on spacing and scale.
 */
#include "world/canvas/canvas_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/value_readers.h"
#include "support/scoped_env.h"
#include "support/world_kit/canvas_kit.h"
#include "world/lib/world.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::KitWorld;
using Lines = std::vector<std::string>;

// 256 glyphs 6 wide; glyph 3 also drawn for U+0416 and U+FFFF by remap;
// glyph 200 0 wide.
FontGlyphs glyph_table(std::int32_t remap_all, FontRemap remap) {
  FontGlyphs font;
  font.glyphs.assign(256, FontGlyph{0, 0, 6, 10, 0});
  // Gives the tests a glyph that exists but has no width, which must count as not drawable.
  font.glyphs[200].usize = 0;
  font.remap_all = remap_all;
  font.remap = std::move(remap);
  return font;
}

TEST(CanvasText, GlyphsComeDirectlyByRemapOrByTheCyrillicFallback) {
  // These are named locals because the table below keeps pointers to them.
  const FontGlyphs plain = glyph_table(0, {});
  const FontGlyphs remapped = glyph_table(0, {{0x416, 3}, {0xFFFF, 4}, {0x20AC, 300}});
  const FontGlyphs all_remapped = glyph_table(1, {});
  const struct {
    const FontGlyphs* font;
    char32_t cp;
    std::optional<std::uint32_t> glyph;
  } cases[] = {
      {&plain, U'A', 65},
      {&plain, 0x416, 0xC6},       // Zhe at its Windows-1251 place
      {&plain, 0x401, 0xA8},
      {&plain, 0x451, 0xB8},
      {&plain, 0x20AC, std::nullopt},
      {&plain, 200, std::nullopt},  // not drawable: 0 wide
      {&remapped, 0x416, 3},
      {&remapped, 0x1F600, 4},      // above 0xFFFF: the key 0xFFFF
      {&remapped, 0x20AC, std::nullopt},  // past the glyphs
      {&remapped, 0x451, 0xB8},
      {&all_remapped, U'A', std::nullopt},
      {&all_remapped, 0x44F, 0xFF},
  };
  // The cases together fix the order: a remap entry wins, a character without one is taken
  // directly only if the font does not remap everything, and Cyrillic letters fall back to their
  // Windows-1251 places even then. A remap entry past the last glyph, 300 of 256, gives nothing.
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_glyph(*c.font, c.cp), c.glyph) << std::hex << static_cast<std::uint32_t>(c.cp);
  }
  EXPECT_EQ(canvas_text_scale(1280.0f), 1.0f);
  // The scale does not grow smoothly: up to 1280 it is 1, and just past that it jumps to ClipX /
  // 1024, about 1.25.
  EXPECT_EQ(canvas_text_scale(1281.0f), 1281.0f / 1024.0f);
  EXPECT_EQ(canvas_text_scale(2048.0f), 2.0f);
}

struct CanvasFixture {
  // Declared first because canvas and page are created from it.
  KitWorld w = testing::canvas_font_world();
  ObjId canvas = w.add_object("Canvas", "Canvas0");
  ObjId page = testing::kit_object(w, "KitFonts.Page0");

  explicit CanvasFixture(const char* font = "KitFonts.Spaced") {
    w.set(canvas, "Font", Value::of_object(testing::kit_object(w, font)));
    w.set(canvas, "ClipX", Value::of_float(640.0f));
  }
  // Draws at a fixed pen of 10, 20. The right edge counts only when clip is true, so its default
  // of 0 cuts nothing.
  TextExtent draw(std::string_view text, bool clip = false, float right = 0.0f) {
    return draw_text_glyphs(w.vm(), canvas, text, 10.0f, 20.0f, clip, right);
  }
  std::vector<float> xs() {
    std::vector<float> out;
    for (const TileCommand& t : w.world().tiles) out.push_back(t.x);
    return out;
  }
};

TEST(CanvasText, GlyphsAreLaidOutAtThePenAndScaledOnWideCanvases) {
  CanvasFixture f;
  // Each glyph is 6 wide plus 1 of spacing, and the spacing after the last one counts too: 2 * 7 =
  // 14. The second glyph therefore starts at 17.
  EXPECT_EQ(f.draw("AB"), (TextExtent{14, 10}));
  ASSERT_EQ(f.w.world().tiles.size(), 2u);
  const TileCommand& a = f.w.world().tiles[0];
  EXPECT_EQ(a.texture, f.page);
  EXPECT_EQ((std::vector<float>{a.x, a.y, a.w, a.h, a.u, a.v, a.ul, a.vl}),
            (std::vector<float>{10, 20, 6, 10, 65 * 8, 0, 6, 10}));
  EXPECT_EQ(f.xs(), (std::vector<float>{10, 17}));
  EXPECT_EQ(text_size(f.w.vm(), f.canvas, "AB"), (TextExtent{14, 10}));

  // Characters without a drawable glyph take no room; 'Z' lies on a page
  // the font lacks: drawn without a texture.
  f.w.world().tiles.clear();
  EXPECT_EQ(f.draw("A~\u20ACZ"), (TextExtent{14, 10}));
  ASSERT_EQ(f.w.world().tiles.size(), 2u);
  EXPECT_FALSE(f.w.world().tiles[1].texture.has_value());
  // Empty text has no width but is still one line high, unlike text without a font, which measures
  // 0 by 0.
  EXPECT_EQ(f.draw(""), (TextExtent{0, 10}));

  f.w.world().tiles.clear();
  f.w.set(f.canvas, "ClipX", Value::of_float(2048.0f));
  // ClipX 2048 gives a scale of 2, applied to glyphs and spacing alike: B starts at 10 + 14 = 24
  // and is 12 wide. The pen position itself is not scaled.
  EXPECT_EQ(f.draw("AB"), (TextExtent{28, 20}));
  EXPECT_EQ(f.xs(), (std::vector<float>{10, 24}));
  EXPECT_EQ(f.w.world().tiles[1].w, 12.0f);
  EXPECT_EQ(text_size(f.w.vm(), f.canvas, "AB"), (TextExtent{28, 20}));
}

TEST(CanvasText, ClippingStopsAtTheFirstGlyphPastTheEdge) {
  CanvasFixture f;
  // B ends exactly at 23; C would end at 30.
  EXPECT_EQ(f.draw("ABCA", true, 23.0f), (TextExtent{14, 10}));
  // The glyph is tested without its spacing, as B with it would reach 24. Drawing ends at C, so
  // the last A is missing as well, and the extent covers only the glyphs drawn.
  EXPECT_EQ(f.xs(), (std::vector<float>{10, 17}));
}

TEST(CanvasText, NoUsableFontDrawsAndMeasuresNothing) {
  CanvasFixture f;
  // Four ways to have no font: an empty value, a none object, an object that is not a font, and an
  // id that belongs to no object.
  for (const Value& font : {Value(), Value::none_object(), Value::of_object(f.page),
                            Value::of_object(ObjId{999999})}) {
    f.w.set(f.canvas, "Font", font);
    EXPECT_EQ(f.draw("AB"), (TextExtent{0, 0}));
    EXPECT_EQ(text_size(f.w.vm(), f.canvas, "AB"), (TextExtent{0, 0}));
    // Wrapping gives the text back as a single line, even though 1 is narrower than any word.
    EXPECT_EQ(wrap_gui_text(f.w.vm(), script::arg_object(font), "a b", 1.0f), Lines{"a b"});
  }
  EXPECT_TRUE(f.w.world().tiles.empty());
}

TEST(CanvasText, TheTraceLineShowsTheCall) {
  CanvasFixture f;
  testing::ScopedEnv trace("QV7_TRACE_TEXT", "");
  ::testing::internal::CaptureStderr();
  draw_text_glyphs(f.w.vm(), f.canvas, "A\"b", 10.0f, 12.5f, false, 0.0f);
  f.w.set(f.canvas, "Font", Value::none_object());
  draw_text_glyphs(f.w.vm(), f.canvas, "", 0.0f, 0.0f, false, 0.0f);
  // The call is traced even when no font is set and nothing is drawn, and quotes inside the text
  // are escaped.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "text \"A\\\"b\" at 10,12.5 font Some(\"KitFonts.Spaced\") set true usable true clipx 640 sizex 0\n"
            "text \"\" at 0,0 font None set false usable false clipx 640 sizex 0\n");
}

TEST(CanvasText, GuiTextIsUnscaledAndStopsHalfAPixelPastTheRightEdge) {
  CanvasFixture f;
  // A canvas this wide doubles canvas text, so the width of 6 below shows that gui text ignores
  // it.
  f.w.set(f.canvas, "ClipX", Value::of_float(2048.0f));
  const ObjId font = testing::kit_object(f.w, "KitFonts.Spaced");
  // C ends at 20: within 19.5 + 0.5, not within 19.4 + 0.5.
  for (const auto& [right, drawn] : {std::pair{19.5f, 3u}, std::pair{19.4f, 2u}}) {
    f.w.world().tiles.clear();
    gui_draw_text(f.w.vm(), font, "ABCD", 0.0f, 5.0f, right, 0x11223344u);
    ASSERT_EQ(f.w.world().tiles.size(), drawn) << right;
    EXPECT_EQ(f.w.world().tiles.back().color, 0x11223344u);
    EXPECT_EQ(f.w.world().tiles.back().style, 5);
    EXPECT_EQ(f.w.world().tiles.back().w, 6.0f);
  }
  EXPECT_EQ(gui_text_size(f.w.vm(), font, "ABCD"), (TextExtent{28, 10}));
  EXPECT_EQ(gui_text_size(f.w.vm(), std::nullopt, "ABCD"), (TextExtent{0, 0}));
}

TEST(CanvasText, WordWrapBreaksOnlyAtSpaces) {
  CanvasFixture f;
  const ObjId font = testing::kit_object(f.w, "KitFonts.Spaced");
  // Every character is 7 wide with its spacing.
  const struct {
    const char* text;
    float max_width;
    Lines lines;
  } cases[] = {
      {"aa bb", 20.0f, {"aa", "bb"}},
      {"aa bb", 35.0f, {"aa bb"}},
      {"", 20.0f, {""}},
      {"a  b", 13.0f, {"a", "b"}},  // the empty piece starts a line, then b replaces it
      {"a  b", 14.0f, {"a ", "b"}},
      {"a verylongword b", 20.0f, {"a", "verylongword", "b"}},
      {" a", 100.0f, {"a"}},  // a leading space is an empty piece, replaced
  };
  // A line may be exactly as wide as the limit: five characters make 35 and fit in 35. In "a  b"
  // the first line with its space is 14 wide, so it keeps the space at 14 but not at 13. A word
  // wider than the limit is never split and gets its own line.
  for (const auto& c : cases) {
    EXPECT_EQ(wrap_gui_text(f.w.vm(), font, c.text, c.max_width), c.lines) << c.text << " " << c.max_width;
  }
}

}  // namespace
}  // namespace qv7::world
