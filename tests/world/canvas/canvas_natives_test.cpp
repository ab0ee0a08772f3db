/*
 * Calls the canvas natives by their registered names with lists of script values and checks what
 * they leave behind. Results show up in four places: the returned value, arguments written back to
 * the caller, the canvas's pen properties CurX, CurY and CurYL, and the tiles appended to the
 * world. NativesFixture registers the natives first, since every call looks its function up in the
 * VM's table. Many tests make several calls on one fixture, so later expectations build on the pen
 * and tiles left by earlier ones.
 */
#include "world/canvas/canvas_natives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/text.h"
#include "script/vm.h"
#include "support/scoped_env.h"
#include "support/world_kit/canvas_kit.h"
#include "support/world_kit/natives_kit.h"
#include "world/lib/native_stubs.h"
#include "world/lib/world.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::KitWorld;
using Args = std::vector<Value>;

// A canvas drawing with Wide (glyphs 10 by 10, no spacing) at ClipX 640.
struct NativesFixture {
  // Must stay the first member: canvas and texture are initialised from it, and members are built
  // in the order they are declared.
  KitWorld w = testing::canvas_font_world();
  ObjId canvas = w.add_object("Canvas", "Canvas0");
  ObjId texture = testing::kit_object(w, "KitFonts.Page0");

  NativesFixture() {
    register_canvas_natives(w.vm());
    w.set(canvas, "Font", Value::of_object(testing::kit_object(w, "KitFonts.Wide")));
    w.set(canvas, "ClipX", Value::of_float(640.0f));
  }
  // Calls the native registered under the name, as the runtime does.
  std::string call(std::string_view name, Args& args, std::optional<ObjId> self) {
    // The table's keys are lower case, so the name is folded before the lookup. A name that is not
    // registered makes at() throw, which fails the test at once.
    const script::NativeFn fn = w.vm().plain_natives.at(core::ascii_lower(name));
    return testing::show_result(w.vm(), fn(w.vm(), self, args));
  }
  // Takes the arguments by value, so anything a native writes into them is lost. Tests that read
  // out arguments use the overload above with a list of their own.
  std::string call(std::string_view name, Args args) { return call(name, args, canvas); }
  float number(std::string_view property) { return script::arg_float(w.get(canvas, property)); }
  void set(std::string_view property, float value) { w.set(canvas, property, Value::of_float(value)); }
  std::vector<TileCommand>& tiles() { return w.world().tiles; }
};

TEST(CanvasNatives, SixteenNamesAreRegisteredInOrder) {
  const std::vector<std::string_view> names = {
      "Canvas.StrLen",           "Canvas.TextSize",          "Canvas.DrawText",
      "Canvas.DrawTextClipped",  "Canvas.DrawTextJustified", "Canvas.DrawTile",
      "Canvas.DrawTileClipped",  "Canvas.DrawTileStretched", "Canvas.DrawTileScaled",
      "Canvas.DrawTileJustified", "Canvas.WrapStringToArray", "Canvas.CreateNativeFont",
      "Canvas.DrawActor",        "Canvas.DrawActorOnHud",    "Canvas.DrawPortal",
      "HUD.Draw3DLine"};
  std::vector<std::string_view> table;
  for (const script::NativeEntry& entry : canvas_native_table()) table.push_back(entry.name);
  EXPECT_EQ(table, names);
  NativesFixture f;
  // The table alone proves little: this checks that registering put each entry under its folded
  // name with the same function.
  for (const script::NativeEntry& entry : canvas_native_table()) {
    EXPECT_EQ(f.w.vm().plain_natives.at(core::ascii_lower(entry.name)), entry.fn) << entry.name;
  }
  const auto& natives = f.w.vm().plain_natives;
  // Some names share one function, so a change made for one of them also changes the other.
  EXPECT_EQ(natives.at("canvas.strlen"), natives.at("canvas.textsize"));
  EXPECT_EQ(natives.at("canvas.drawtileclipped"), &native_canvas_draw_tile);
  EXPECT_EQ(natives.at("hud.draw3dline"), &native_return_none);
}

TEST(CanvasNatives, DrawTileDrawsAtThePenAndMovesIt) {
  NativesFixture f;
  f.set("OrgX", 5);
  f.set("OrgY", 7);
  f.set("CurX", 100);
  f.set("CurY", 3);
  f.set("CurYL", 12);
  // The numbers come as floats, an int and a byte on purpose: each is read as a float. The tile
  // lands at OrgX + CurX = 105 and OrgY + CurY = 10.
  EXPECT_EQ(f.call("Canvas.DrawTile", {Value::of_object(f.texture), Value::of_float(16),
                                       Value::of_float(8), Value::of_float(1), Value::of_int(2),
                                       Value::of_byte(3), Value::of_float(4)}),
            "Empty");
  ASSERT_EQ(f.tiles().size(), 1u);
  const TileCommand& t = f.tiles()[0];
  EXPECT_EQ(t.texture, f.texture);
  EXPECT_EQ((std::vector<float>{t.x, t.y, t.w, t.h, t.u, t.v, t.ul, t.vl}),
            (std::vector<float>{105, 10, 16, 8, 1, 2, 3, 4}));
  // The pen moves right by the tile's width, 100 + 16. CurYL keeps the larger of its old value and
  // the tile's height, so 12 stays against 8 here, and 20 replaces it below.
  EXPECT_EQ(f.number("CurX"), 116.0f);
  EXPECT_EQ(f.number("CurYL"), 12.0f);
  // No clipping: a tile past ClipX is appended whole.
  f.call("Canvas.DrawTileClipped", {Value::of_str("not a texture"), Value::of_float(1000), Value::of_float(20)});
  // A value that is no object gives a tile without a texture; the tile is still appended.
  EXPECT_FALSE(f.tiles()[1].texture.has_value());
  EXPECT_EQ(f.tiles()[1].w, 1000.0f);
  EXPECT_EQ(f.number("CurYL"), 20.0f);
  // A NaN on either side gives the other.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The height is NaN here and CurYL is 20, then the other way round below. A NaN that got into
  // CurYL would otherwise spoil the line height for what follows.
  f.call("Canvas.DrawTile", {Value(), Value::of_float(0), Value::of_float(nan)});
  EXPECT_EQ(f.number("CurYL"), 20.0f);
  f.set("CurYL", nan);
  f.call("Canvas.DrawTile", {Value(), Value::of_float(0), Value::of_float(5)});
  EXPECT_EQ(f.number("CurYL"), 5.0f);
}

TEST(CanvasNatives, WholeTextureTiles) {
  NativesFixture f;
  f.set("CurX", 4);
  const Value tex = Value::of_object(f.texture);
  f.call("Canvas.DrawTileStretched", {tex, Value::of_float(30), Value::of_float(40)});
  f.call("Canvas.DrawTileJustified", {tex, Value::of_byte(1), Value::of_float(50), Value::of_float(60)});
  // The sizes expected for scaled tiles are the scales times -1: 2 gives -2 and -3 gives 3. Scales
  // left out count as 0, which gives negative zero.
  f.call("Canvas.DrawTileScaled", {tex, Value::of_float(2), Value::of_float(-3)});
  f.call("Canvas.DrawTileScaled", {tex});
  ASSERT_EQ(f.tiles().size(), 4u);
  const std::vector<std::vector<float>> expected = {
      {4, 0, 30, 40}, {4, 0, 50, 60}, {4, 0, -2, 3}, {4, 0, -0.0f, -0.0f}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const TileCommand& t = f.tiles()[i];
    EXPECT_EQ((std::vector<float>{t.x, t.y, t.w, t.h}), expected[i]) << i;
    EXPECT_EQ((std::vector<float>{t.u, t.v, t.ul, t.vl}), (std::vector<float>{0, 0, -1, -1})) << i;
  }
  // Needed because -0.0f == 0.0f, so the vector comparison above would accept either sign.
  EXPECT_TRUE(std::signbit(f.tiles()[3].w));
  // The pen does not move.
  EXPECT_EQ(f.number("CurX"), 4.0f);
}

TEST(CanvasNatives, DrawTextMovesThePenByTheTextOrToTheNextLine) {
  NativesFixture f;
  f.set("CurX", 5);
  f.set("CurY", 2);
  // Wide's glyphs are 10 wide, so two move CurX from 5 to 25 and CurYL becomes the text's height,
  // 10.
  f.call("Canvas.DrawText", {Value::of_str("AB")});
  EXPECT_EQ(f.number("CurX"), 25.0f);
  EXPECT_EQ(f.number("CurYL"), 10.0f);
  // With the second argument true the pen goes to the next line after drawing: CurX back to 0 and
  // CurY on by the height, 2 + 10 = 12.
  f.call("Canvas.DrawText", {Value::of_str("C"), Value::of_bool(true)});
  EXPECT_EQ(f.tiles().back().x, 25.0f);
  EXPECT_EQ(f.number("CurX"), 0.0f);
  EXPECT_EQ(f.number("CurY"), 12.0f);
  EXPECT_EQ(f.number("CurYL"), 10.0f);

  // Centred in ClipX from OrgX, whatever CurX; CurX still moves from its own value.
  f.tiles().clear();
  f.set("OrgX", 10);
  f.set("CurX", 7);
  f.w.set(f.canvas, "bCenter", Value::of_bool(true));
  // Ten glyphs are 100 wide, so the text starts (640 - 100) / 2 = 270 from OrgX, while CurX goes
  // from 7 to 107.
  f.call("Canvas.DrawText", {Value::of_str("ABCDEFGHIJ")});
  EXPECT_EQ(f.tiles().front().x, 10.0f + 270.0f);
  EXPECT_EQ(f.number("CurX"), 107.0f);

  // Without a font: nothing drawn, the pen moves by 0 or to the line start.
  f.tiles().clear();
  f.w.set(f.canvas, "Font", Value::none_object());
  f.call("Canvas.DrawText", {Value::of_str("AB")});
  EXPECT_EQ(f.number("CurX"), 107.0f);
  // DrawText sets CurYL to the height of its text, unlike DrawTile, which keeps the larger value;
  // with no font that height is 0.
  EXPECT_EQ(f.number("CurYL"), 0.0f);
  f.call("Canvas.DrawText", {Value::of_str("AB"), Value::of_int(1)});
  EXPECT_EQ(f.number("CurX"), 0.0f);
  EXPECT_EQ(f.number("CurY"), 12.0f);
  EXPECT_TRUE(f.tiles().empty());
}

TEST(CanvasNatives, ClippedAndJustifiedText) {
  NativesFixture f;
  f.set("OrgX", 5);
  f.set("CurX", 3);
  f.set("ClipX", 25);
  // "&"s go; C would end at 38, past OrgX + ClipX = 30.
  f.call("Canvas.DrawTextClipped", {Value::of_str("A&B&&C"), Value::of_bool(true)});
  // A starts at OrgX + CurX = 8 and B ends at 28, so both fit below 30 and C is dropped.
  ASSERT_EQ(f.tiles().size(), 2u);
  // Each glyph's u is its code times 8, which shows that the second tile is B and not an
  // ampersand. The pen stays where it was.
  EXPECT_EQ(f.tiles()[1].u, 'B' * 8.0f);
  EXPECT_EQ(f.number("CurX"), 3.0f);

  f.tiles().clear();
  // The text is 60 wide in a box 200 wide: 2 puts it at the right, 200 - 60 = 140, 1 in the
  // middle, 70, and other values at the left. It is always centred in height, (50 - 10) / 2 = 20.
  // OrgX is still 5 and is not added.
  const struct {
    std::uint8_t just;
    float x;
  } cases[] = {{2, 140}, {1, 70}, {0, 0}, {7, 0}};
  for (const auto& c : cases) {
    f.call("Canvas.DrawTextJustified", {Value::of_str("ABCDEF"), Value::of_byte(c.just), Value::of_float(0),
                                        Value::of_float(0), Value::of_float(200), Value::of_float(50)});
    EXPECT_EQ(f.tiles().front().x, c.x) << int{c.just};
    EXPECT_EQ(f.tiles().front().y, 20.0f) << int{c.just};
    f.tiles().clear();
  }
}

TEST(CanvasNatives, TextSizeAndWrapWriteTheirOutArguments) {
  NativesFixture f;
  Args measured{Value::of_str("ABC"), Value(), Value()};
  f.call("Canvas.StrLen", measured, f.canvas);
  EXPECT_EQ(testing::show_result(f.w.vm(), measured[1]), "Float(30.0)");
  EXPECT_EQ(testing::show_result(f.w.vm(), measured[2]), "Float(10.0)");
  // With no slots for the sizes the native must not grow the list; it writes only to arguments the
  // caller passed.
  Args text_only{Value::of_str("ABC")};
  EXPECT_EQ(f.call("Canvas.TextSize", text_only, f.canvas), "Empty");
  EXPECT_EQ(text_only.size(), 1u);

  // The native puts the lines into the second argument as an array. No lines come back when that
  // slot is missing, which is what the call with the text alone checks.
  auto wrap = [&f](Args args) {
    f.call("Canvas.WrapStringToArray", args, f.canvas);
    std::vector<std::string> lines;
    if (args.size() > 1 && args[1].is(script::ValueTag::Array)) {
      for (const Value& line : args[1].as_array()) lines.push_back(script::arg_str(line));
    }
    return lines;
  };
  using Lines = std::vector<std::string>;
  const Value bar = Value::of_str("|");
  EXPECT_EQ(wrap({Value::of_str("one|two"), Value(), Value::of_float(500), bar}), (Lines{"one", "two"}));
  // A separator at the end opens one more line, an empty one.
  EXPECT_EQ(wrap({Value::of_str("one|"), Value(), Value::of_float(500), bar}), (Lines{"one", ""}));
  EXPECT_EQ(wrap({Value::of_str("aa bb|cc"), Value(), Value::of_float(0), bar}), (Lines{"aa", "bb", "cc"}));
  EXPECT_EQ(wrap({Value::of_str("aa bb")}), Lines{});
  // Scaled on wide canvases: "aa bb" is 100 wide at 2048.
  f.set("ClipX", 2048);
  // Five characters of 10 at scale 2 make 100, so a limit of 99 breaks the text and a limit of
  // exactly 100 does not.
  EXPECT_EQ(wrap({Value::of_str("aa bb"), Value(), Value::of_float(99)}), (Lines{"aa", "bb"}));
  EXPECT_EQ(wrap({Value::of_str("aa bb"), Value(), Value::of_float(100)}), (Lines{"aa bb"}));
  f.w.set(f.canvas, "Font", Value());
  // Without a font the text comes back whole: not even the separator splits it.
  EXPECT_EQ(wrap({Value::of_str("one|two"), Value(), Value::of_float(0), bar}), (Lines{"one|two"}));
}

TEST(CanvasNatives, CreateNativeFontLoadsByNameAndSize) {
  // A font switch that names no font: the loads fail, and show what they
  // asked for in the load cache.
  testing::ScopedEnv not_a_font("QV7_FONT", std::string(QV7_SOURCE_DIR) + "/CMakeLists.txt");
  NativesFixture f;
  Args name_only{Value::of_str("Face")};
  EXPECT_EQ(f.call("Canvas.CreateNativeFont", name_only, std::nullopt), "Object(None)");
  // The size defaults to 16 pixels, is at least 6, and drops its fraction, so 40.9 asks for 40.
  const struct {
    Value size;
    std::uint32_t pixels;
  } cases[] = {{Value(), 16}, {Value::of_int(0), 6}, {Value::of_int(-3), 6}, {Value::of_float(40.9f), 40}};
  for (const auto& c : cases) {
    Args args{Value::of_str("Sized"), c.size};
    EXPECT_EQ(f.call("Canvas.CreateNativeFont", args, f.canvas), "Object(None)");
    // The cache key is the lower-case name with the pixel size, and failed loads are recorded too.
    EXPECT_TRUE(f.w.world().font_loads.contains(FontLoadKey{"sized", c.pixels})) << c.pixels;
  }
  EXPECT_TRUE(f.w.world().font_loads.contains(FontLoadKey{"face", 16}));
}

TEST(CanvasNatives, NeedACanvasAndAWorld) {
  NativesFixture f;
  for (const script::NativeEntry& entry : canvas_native_table()) {
    Args args{Value::of_str("AB"), Value::of_float(4), Value::of_float(4)};
    // CreateNativeFont is left out because it works without a canvas, as the test above shows.
    if (entry.name != "Canvas.CreateNativeFont") {
      EXPECT_EQ(f.call(entry.name, args, std::nullopt), "Empty") << entry.name;
    }
  }
  EXPECT_TRUE(f.tiles().empty());
  // Done last, since the tiles checked above belong to the world. From here even the native that
  // needs no canvas reports an error.
  f.w.detach_world();
  Args args{Value::of_str("AB")};
  EXPECT_EQ(f.call("Canvas.DrawText", args, f.canvas), "error: no world loaded");
  EXPECT_EQ(f.call("Canvas.CreateNativeFont", args, std::nullopt), "error: no world loaded");
}

}  // namespace
}  // namespace qv7::world
