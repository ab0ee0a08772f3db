/*
 * Checks the building blocks that drawing relies on: choosing and loading fonts, reading elements
 * of static arrays, drawing a style's images and text, finding fonts by name, reading list items,
 * calling delegates and placing captions. The tests call these functions directly on objects whose
 * properties they set, without drawing a menu stack. Results are read from return values, the
 * world's tile list, the error log or the properties written back. Much of the checking concerns
 * values of an unexpected type or range, which must give a fixed fallback.
 */
#include "world/gui/gui_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/float_specials.h"
#include "support/world_kit/gui_kit.h"
#include "world/gui/gui_fonts.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::GuiWorld;
using Lines = std::vector<std::string>;


// An empty optional becomes a none object inside the array, so the positions of the other entries
// do not shift.
Value object_list(std::initializer_list<std::optional<ObjId>> ids) {
  std::vector<Value> out;
  for (const auto& id : ids) out.push_back(Value::of_object(id));
  return Value::of_array(std::move(out));
}

Value int_list(std::initializer_list<std::int32_t> values) {
  std::vector<Value> out;
  for (const std::int32_t v : values) out.push_back(Value::of_int(v));
  return Value::of_array(std::move(out));
}

TEST(GuiFonts, TheEntryIsTheHighestThresholdAtMostTheResolution) {
  GuiWorld g;
  const ObjId f0 = g.w.add_object("Font", "F0");
  const ObjId f1 = g.w.add_object("Font", "F1");
  const ObjId f2 = g.w.add_object("Font", "F2");
  const ObjId font = g.w.add_object("GUIFont", "Sized");
  // The fonts are already filled in, so the result depends on the choice of entry alone and no
  // path has to be loaded.
  g.w.set(font, "FontArrayFonts", object_list({f0, f1, f2}));
  // A resolution below the first threshold falls back to entry 0, as does NaN, for which no
  // comparison holds. Where several entries qualify the later one wins, even with a lower
  // threshold: 700.9 truncates to 700 and the string reads as 0, so at resolution 700 both fit and
  // F1 is chosen.
  const struct {
    Value thresholds;
    bool fixed;
    float resolution;
    ObjId chosen;
  } cases[] = {
      {int_list({640, 800, 1024}), false, 900.0f, f1},
      {int_list({640, 800, 1024}), false, 639.0f, f0},
      {int_list({640, 800, 1024}), false, 1024.0f, f2},
      {int_list({640, 800, 1024}), false, 5000.0f, f2},
      {int_list({640, 800, 1024}), false, testing::kNaN, f0},
      {int_list({640, 800, 1024}), true, 5000.0f, f0},
      // The third entry has no threshold: never chosen by resolution.
      {int_list({640, 800}), false, 5000.0f, f1},
      // Floats truncate; anything but a number is 0.
      {Value::of_array({Value::of_float(700.9f), Value::of_str("9999")}), false, 700.0f, f1},
      {Value::of_array({Value::of_float(700.9f)}), false, 700.5f, f0},
  };
  for (const auto& c : cases) {
    g.w.set(font, "FontArrayResolutions", c.thresholds);
    g.w.set(font, "bFixedSize", Value::of_bool(c.fixed));
    EXPECT_EQ(gui_font_for_resolution(g.vm(), font, c.resolution), c.chosen) << c.resolution << " " << c.fixed;
  }
}

TEST(GuiFonts, LoadsTheChosenPathOnceAndWritesTheFontsBack) {
  GuiWorld g;
  const ObjId wide = testing::kit_object(g.w, "KitFonts.Wide");
  const ObjId spaced = testing::kit_object(g.w, "KitFonts.Spaced");
  const ObjId font = g.gui_font("Menu", {"KitFonts.Wide", "KitFonts.Spaced"}, {0, 800});
  EXPECT_EQ(gui_font_for_resolution(g.vm(), font, 1000.0f), spaced);
  // Just the chosen entry is loaded. Entry 0 stays none until a resolution below 800 asks for it,
  // and the font already loaded is kept then.
  EXPECT_EQ(testing::show_value(g.vm(), g.w.get(font, "FontArrayFonts")), "Array(Object(None), Spaced)");
  EXPECT_EQ(gui_font_for_resolution(g.vm(), font, 100.0f), wide);
  EXPECT_EQ(testing::show_value(g.vm(), g.w.get(font, "FontArrayFonts")), "Array(Wide, Spaced)");

  // A path that does not load stays none, and is written back all the same.
  const ObjId missing = g.gui_font("Missing", {"KitFonts.Nothing"}, {});
  // The font has one path and no thresholds, so entry 0 is still tried; its failed load gives no
  // font.
  EXPECT_EQ(gui_font_for_resolution(g.vm(), missing, 800.0f), std::nullopt);
  EXPECT_EQ(testing::show_value(g.vm(), g.w.get(missing, "FontArrayFonts")), "Array(Object(None))");
  EXPECT_EQ(gui_font_for_resolution(g.vm(), g.w.add_object("GUIFont", "Empty"), 800.0f), std::nullopt);
  // A value that is not a string gives an empty one and is not skipped, so indexes still match the
  // source array.
  EXPECT_EQ(collect_str_values(std::vector<Value>{Value::of_str("a"), Value::of_int(1)}), (Lines{"a", ""}));
}

TEST(GuiFonts, LanguagesOfTrueTypeFontsSizeTheSubstituteByTheCanvasHeight) {
  core::GameConfig config;
  // The language is set before the world is built, because the config is moved into it.
  config.language = "rus";
  GuiWorld g(std::move(config));
  const ObjId font = g.gui_font("Small", {"KitFonts.SmallFont"}, {0});
  // Arial at 16 design pixels over a 600-pixel design height.
  (void)gui_font_for_resolution(g.vm(), font, 800.0f);
  EXPECT_TRUE(g.world().font_loads.contains(FontLoadKey{"arial", 16}));
  g.world().canvas = g.canvas;
  g.w.set(g.canvas, "SizeY", Value::of_int(200));  // raised to 240
  (void)gui_font_for_resolution(g.vm(), font, 800.0f);
  // Scaling gives 16 * 240 / 600 = 6.4, cut to 6. Without the lower limit a height of 200 would
  // give 5.
  EXPECT_TRUE(g.world().font_loads.contains(FontLoadKey{"arial", 6}));
}

TEST(GuiModel, StaticArrayElementsStopAtTheDeclaredCount) {
  GuiWorld g;
  const ObjId style = g.w.add_object("GUIStyles", "Style0");
  // Index 4 is the last of the five declared elements, so this is the highest index that may be
  // read.
  g.set_element(style, "RStyles", 4, Value::of_byte(9));
  EXPECT_EQ(get_static_array_element(g.vm(), style, "RStyles", 4).as_byte(), 9);
  // Past the five declared elements lies ImgStyle[0]: never read through RStyles.
  g.set_element(style, "ImgStyle", 0, Value::of_byte(7));
  EXPECT_TRUE(get_static_array_element(g.vm(), style, "RStyles", 5).is(script::ValueTag::Empty));
  EXPECT_TRUE(get_static_array_element(g.vm(), style, "RStyles", -1).is(script::ValueTag::Empty));
  // An unknown property gives the same empty value as a bad index, so a caller cannot tell the two
  // apart.
  EXPECT_TRUE(get_static_array_element(g.vm(), style, "NoSuch", 0).is(script::ValueTag::Empty));
}

struct StyleCase {
  std::int32_t state;
  TileRect rect;
  std::size_t tiles;
};

TEST(GuiModel, StyleImagesByStateInTheirColourAndStyle) {
  GuiWorld g;
  const ObjId style = g.w.add_object("GUIStyles", "Style0");
  const ObjId hover = g.w.add_object("Texture", "Hover");
  const ObjId top = g.w.add_object("Texture", "Top");
  g.set_element(style, "Images", 1, Value::of_object(hover));
  g.set_element(style, "Images", 4, Value::of_object(top));
  g.set_element(style, "ImgColors", 1, testing::color_value(10, 20, 30, 40));
  g.set_element(style, "RStyles", 1, Value::of_int(3));
  // Images exist for states 1 and 4. State 0 has none and draws nothing, while state 7 is past the
  // end and uses the last image, 4. A width or height that is zero, negative or NaN draws nothing
  // either.
  const StyleCase cases[] = {
      {1, {1, 2, 30, 40}, 1},  {0, {1, 2, 30, 40}, 0},   {7, {1, 2, 30, 40}, 1},
      {257, {1, 2, 30, 40}, 1}, {1, {1, 2, 0, 40}, 0},    {1, {1, 2, testing::kNaN, 40}, 0},
      {1, {1, 2, 30, -1}, 0},
  };
  for (const StyleCase& c : cases) {
    g.world().tiles.clear();
    draw_style_image(g.vm(), style, c.state, c.rect);
    EXPECT_EQ(g.world().tiles.size(), c.tiles) << c.state << " " << c.rect.w;
  }
  g.world().tiles.clear();
  draw_style_image(g.vm(), style, 1, {1, 2, 30, 40});
  draw_style_image(g.vm(), style, 7, {1, 2, 30, 40});
  const std::vector<TileCommand>& tiles = g.world().tiles;
  ASSERT_EQ(tiles.size(), 2u);
  EXPECT_EQ(tiles[0].texture, hover);
  // The members 10, 20, 30, 40 are 0A, 14, 1E, 28 in hex, packed with the first in the lowest
  // byte.
  EXPECT_EQ(tiles[0].color, 0x281E140Au);
  EXPECT_EQ(tiles[0].style, 3);
  EXPECT_EQ((std::vector<float>{tiles[0].x, tiles[0].y, tiles[0].w, tiles[0].h, tiles[0].ul}),
            (std::vector<float>{1, 2, 30, 40, -1}));
  EXPECT_EQ(tiles[1].texture, top);
  EXPECT_EQ(tiles[1].color, 0u);  // a declared colour left at its zero default

  // A colour that is not a four-member struct is white.
  for (const Value& colour : {Value(), Value::of_struct({Value::of_byte(1), Value::of_byte(2), Value::of_byte(3)})}) {
    g.set_element(style, "ImgColors", 1, colour);
    g.world().tiles.clear();
    draw_style_image(g.vm(), style, 1, {1, 2, 30, 40});
    EXPECT_EQ(g.world().tiles.at(0).color, kTileWhite);
  }
}

TEST(GuiModel, SliderImagesFallBackToTheImageStyle) {
  GuiWorld g;
  const ObjId style = g.w.add_object("GUIStyles", "Style0");
  g.set_element(style, "Images", 0, Value::of_object(g.w.add_object("Texture", "Track")));
  g.set_element(style, "ImgStyle", 0, Value::of_byte(3));
  // A render style that reads as 0 makes the slider variant take ImgStyle, 3 here, while the plain
  // variant keeps the 0. The float 2.5 reads as 2, so neither falls back.
  const struct {
    Value rstyle;
    std::uint8_t plain;
    std::uint8_t slider;
  } cases[] = {
      {Value::of_byte(0), 0, 3},
      {Value::of_int(256), 0, 3},  // reads as 0
      {Value::of_str("2"), 0, 3},
      {Value::of_float(2.5f), 2, 2},
  };
  for (const auto& c : cases) {
    g.set_element(style, "RStyles", 0, c.rstyle);
    g.world().tiles.clear();
    draw_style_image(g.vm(), style, 0, {0, 0, 10, 10});
    // Both variants draw into the same list, so tile 0 belongs to the plain call and tile 1 to the
    // slider call.
    draw_slider_style_image(g.vm(), style, 0, {0, 0, 10, 10});
    ASSERT_EQ(g.world().tiles.size(), 2u);
    EXPECT_EQ(g.world().tiles[0].style, c.plain);
    EXPECT_EQ(g.world().tiles[1].style, c.slider);
  }
}

TEST(GuiModel, StyleTextTakesTheStateFontThenTheFontNameThenNothing) {
  GuiWorld g;
  (void)g.gui_font("Named", {"KitFonts.Wide"}, {});
  const ObjId style = g.w.add_object("GUIStyles", "Style0");
  // A GUIFont without entries yields no font, which sends the lookup on from Fonts to FontNames.
  const ObjId unusable = g.w.add_object("GUIFont", "Unusable");
  g.set_element(style, "Fonts", 0, Value::of_object(unusable));
  // The odd casing shows that this lookup ignores case: it still finds the font registered as
  // "Named".
  g.set_element(style, "FontNames", 0, Value::of_str("nAMED"));
  g.set_element(style, "FontColors", 0, testing::color_value(1, 2, 3, 4));
  draw_style_text(g.vm(), style, 0, {0, 0, 100, 20}, 0, "AB", 800.0f);
  ASSERT_EQ(g.world().tiles.size(), 2u);
  EXPECT_EQ(g.world().tiles[0].color, 0x04030201u);
  // The style's RStyles entry was not set; text goes out with render style 5 regardless.
  EXPECT_EQ(g.world().tiles[0].style, 5);
  EXPECT_TRUE(g.world().tiles[0].texture.has_value());
  g.world().tiles.clear();
  g.set_element(style, "FontNames", 0, Value::of_str("Other"));
  draw_style_text(g.vm(), style, 0, {0, 0, 100, 20}, 0, "AB", 800.0f);
  // When neither the state font nor the name gives a font, the text is left out; no default font
  // steps in.
  EXPECT_TRUE(g.world().tiles.empty());
}

TEST(GuiModel, FontKeyNamesMatchIgnoringAsciiCaseOnly) {
  GuiWorld g;
  const ObjId menu = g.gui_font("MenuFont", {}, {});
  // The literal is split because F is a hex digit and would otherwise be read as part of the
  // escape before it.
  const ObjId umlaut = g.gui_font("\xC3\x84" "Font", {}, {});  // Ä
  // The whole name has to match, so one character more or less finds nothing. The bytes of a
  // non-ASCII letter are compared as they are: C3 84 and C3 A4 are the two cases of one letter in
  // UTF-8, yet they do not match.
  const struct {
    const char* name;
    std::optional<ObjId> found;
  } cases[] = {{"menufont", menu}, {"MENUFONT", menu}, {"MenuFont2", std::nullopt}, {"MenuFon", std::nullopt},
               {"\xC3\x84" "font", umlaut}, {"\xC3\xA4" "Font", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(find_gui_font(g.vm(), g.controller, c.name), c.found) << c.name;
}

TEST(GuiModel, ListItemsAreTheFirstMembersAsText) {
  GuiWorld g;
  const ObjId list = g.w.add_object("GUIList", "List0");
  EXPECT_TRUE(gui_list_items(g.vm(), list).empty());
  g.w.set(list, "Elements",
          Value::of_array({Value::of_struct({Value::of_int(5), Value::none_object()}), Value::of_int(3),
                           Value::of_struct({Value::of_str("x")}), Value::of_struct({})}));
  // An entry that is no struct, is an empty struct or starts with something other than a string
  // still gives an empty line. The result keeps its four rows, so list indexes stay valid.
  EXPECT_EQ(gui_list_items(g.vm(), list), (Lines{"", "", "x", ""}));
}

TEST(GuiModel, DelegatesCallTheNamedFunctionTheOwnOneOrNothing) {
  GuiWorld g;
  const ObjId button = g.w.add_object("GUIButton", "Button0");
  const ObjId page = g.w.add_object("GUIPage", "Page0");
  const script::Name on_change = g.vm().db.intern_name("OnChange");
  // A delegate with an object and a name calls that function on that object. With no name, or with
  // no delegate set, the button's own OnClick runs. A name without an object calls nothing.
  const struct {
    Value delegate;
    Lines events;
  } cases[] = {
      {Value::of_delegate(page, on_change), {"Page0.OnChange(Button0)"}},
      {Value::of_delegate(page, script::kNoneName), {"Button0.OnClick(Button0)"}},
      {Value(), {"Button0.OnClick(Button0)"}},
      {Value::of_delegate(std::nullopt, on_change), {}},
  };
  for (const auto& c : cases) {
    g.w.clear_events();
    g.w.set(button, "__OnClick__Delegate", c.delegate);
    EXPECT_TRUE(call_gui_delegate(g.vm(), button, "OnClick", {Value::of_object(button)}).is(script::ValueTag::Empty));
    EXPECT_EQ(g.w.event_lines(), c.events);
  }
  // The last table row called nothing, and that is not treated as an error.
  EXPECT_TRUE(g.world().error_log.empty());
  g.w.set(button, "__OnClick__Delegate", Value());
  g.w.on("GUIComponent.OnClick", {.result = Value::of_bool(true)});
  // The handler's answer is passed back to the caller, not just the fact that it ran.
  EXPECT_EQ(call_gui_delegate(g.vm(), button, "OnClick", {Value::of_object(button)}).as_bool(), true);
}

TEST(GuiModel, AFailingDelegateLogsOneLineWhileTheLogHasRoom) {
  GuiWorld g;
  const ObjId button = g.w.add_object("GUIButton", "Button0");
  g.w.on("GUIComponent.OnClick", {.error = "no handler"});
  EXPECT_TRUE(call_gui_delegate(g.vm(), button, "OnClick", {Value::of_object(button)}).is(script::ValueTag::Empty));
  ASSERT_EQ(g.world().error_log.size(), 1u);
  // Finding the text at position 0 with rfind tests that the line starts with it.
  EXPECT_EQ(g.world().error_log[0].rfind("GUI delegate OnClick: ", 0), 0u) << g.world().error_log[0];
  EXPECT_NE(g.world().error_log[0].find("no handler"), std::string::npos);
  // Fills the log to its limit so that the next failure has no room; the failing call must then
  // leave the size unchanged.
  g.world().error_log.assign(kErrorLogCap, "full");
  (void)call_gui_delegate(g.vm(), button, "OnClick", {Value::of_object(button)});
  EXPECT_EQ(g.world().error_log.size(), kErrorLogCap);
}

std::vector<float> tile_lefts(const std::vector<TileCommand>& tiles) {
  std::vector<float> out;
  for (const TileCommand& t : tiles) out.push_back(t.x);
  return out;
}

TEST(GuiModel, CaptionsAlignCentreVerticallyAndWrapOnlyAtSpaces) {
  GuiWorld g;
  const ObjId wide = testing::kit_object(g.w, "KitFonts.Wide");  // every glyph 10 by 10
  // Too wide without a space: one line from the left edge, not clipped.
  gui_draw_caption(g.vm(), wide, "ABCDEF", {5, 0, 30, 30}, 0, kTileWhite);
  // The text is 60 wide in a box of 30 and still starts at the box's left edge, 5.
  EXPECT_EQ(tile_lefts(g.world().tiles), (std::vector<float>{5, 15, 25, 35, 45, 55}));
  // The line is 10 high in a box of 30, so it starts at (30 - 10) / 2 = 10.
  EXPECT_EQ(g.world().tiles[0].y, 10.0f);
  g.world().tiles.clear();
  // Centred: a 40-wide text in 100 at x 10 starts at 40.
  gui_draw_caption(g.vm(), wide, "ABCD", {10, 0, 100, 10}, 1, kTileWhite);
  EXPECT_EQ(tile_lefts(g.world().tiles), (std::vector<float>{40, 50, 60, 70}));
  g.world().tiles.clear();
  // Wrapped into two 30-wide lines, right aligned, centred as a block.
  gui_draw_caption(g.vm(), wide, "ABC DEF", {0, 100, 40, 40}, 2, kTileWhite);
  // The space at the line break gets no tile, leaving six for the seven characters.
  ASSERT_EQ(g.world().tiles.size(), 6u);
  // Right aligned, each 30-wide line starts at 40 - 30 = 10.
  EXPECT_EQ(tile_lefts(g.world().tiles), (std::vector<float>{10, 20, 30, 10, 20, 30}));
  // The block of two lines is 20 high in a box of 40, so it starts at 100 + (40 - 20) / 2 = 110,
  // and the second line follows one glyph height below.
  EXPECT_EQ(g.world().tiles[0].y, 110.0f);
  EXPECT_EQ(g.world().tiles[3].y, 120.0f);
  g.world().tiles.clear();
  // A box of no width never wraps.
  gui_draw_caption(g.vm(), wide, "A B", {0, 0, 0, 10}, 0, kTileWhite);
  // The text stays on one line, and here the space does get a tile, at 10.
  EXPECT_EQ(tile_lefts(g.world().tiles), (std::vector<float>{0, 10, 20}));
}

}  // namespace
}  // namespace qv7::world
