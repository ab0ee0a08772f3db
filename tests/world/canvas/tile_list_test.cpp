/*
 * Tests how a canvas's draw state is read and how tiles are appended to the World's list.
 * canvas_draw_state turns the DrawColor and Style properties into one packed colour, red in the
 * low byte and alpha in the high one, and a style byte. push_tile takes that state from the canvas
 * at the moment of the call, while push_tile_direct is given colour and style by its caller. The
 * colour tests write a property on canvases whose colour structs are laid out differently and
 * compare the packed result.
 */
#include "world/canvas/tile_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/world_kit/canvas_kit.h"
#include "world/lib/world.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::KitWorld;
using T = testing::PropertyType;

// The values carry no names; which channel each one is depends on the struct that the canvas's
// class declares for DrawColor.
Value bytes4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return Value::of_struct(
      {Value::of_byte(a), Value::of_byte(b), Value::of_byte(c), Value::of_byte(d)});
}

// Canvas classes whose DrawColor is a struct declared R, G, B, A; W, X, Y,
// Z; and with three members. The kit's Canvas holds Core's Color, declared
// B, G, R, A.
KitWorld colour_world() {
  testing::CanvasKit parts = testing::canvas_kit_parts();
  testing::WorldKit& kit = parts.kit;
  auto byte_members = [](std::initializer_list<const char*> names) {
    std::vector<testing::PropertySpec> members;
    for (const char* name : names) members.push_back(testing::kit_field(name, T::Byte));
    return members;
  };
  const struct {
    const char* cls;
    std::initializer_list<const char*> members;
  } layouts[] = {{"RgbaCanvas", {"R", "G", "B", "A"}},
                 {"WxyzCanvas", {"W", "X", "Y", "Z"}},
                 {"TriCanvas", {"R", "G", "B"}}};
  for (const auto& layout : layouts) {
    const testing::ObjRef cls = kit.add_class({.name = layout.cls, .super = kit.object});
    // Each canvas class gets a colour struct of its own, such as RgbaCanvasColour, so only the
    // declared member names tell the layouts apart.
    const testing::ObjRef colour = kit.add_struct(
        cls, {.name = std::string(layout.cls) + "Colour", .properties = byte_members(layout.members)});
    kit.add_property(cls, testing::kit_field("DrawColor", T::Struct, colour));
    kit.add_property(cls, testing::kit_field("Style", T::Byte));
  }
  return testing::build_canvas_world(parts);
}

// Goes through the property and back, so the struct declared for the canvas's class decides the
// packing.
std::uint32_t colour_of(KitWorld& w, ObjId canvas, Value colour) {
  w.set(canvas, "DrawColor", std::move(colour));
  return canvas_draw_state(w.vm(), canvas).color;
}

TEST(TileList, DrawColourIsPackedByMemberName) {
  KitWorld w = colour_world();
  const ObjId rgba = w.add_object("RgbaCanvas", "Rgba");
  const ObjId bgra = w.add_object("Canvas", "Bgra");
  const ObjId wxyz = w.add_object("WxyzCanvas", "Wxyz");
  const ObjId tri = w.add_object("TriCanvas", "Tri");
  // R 10, G 20, B 30, A 40 in each struct's own declared order.
  EXPECT_EQ(colour_of(w, rgba, bytes4(10, 20, 30, 40)), 0x281E140Au);
  // Core's Color starts with blue, so 30, 20, 10, 40 are the same channels as above. Both pack to
  // A 0x28, B 0x1E, G 0x14, R 0x0A.
  EXPECT_EQ(colour_of(w, bgra, bytes4(30, 20, 10, 40)), 0x281E140Au);
  // Four members without the channel names: declared order.
  EXPECT_EQ(colour_of(w, wxyz, bytes4(10, 20, 30, 40)), 0x281E140Au);
  // Anything but a four-member struct is white.
  const Value three = Value::of_struct({Value::of_byte(1), Value::of_byte(2), Value::of_byte(3)});
  EXPECT_EQ(colour_of(w, tri, three), kTileWhite);
  // The class declares four members here but the value holds three, so the value's own member
  // count matters too.
  EXPECT_EQ(colour_of(w, rgba, three), kTileWhite);
  // An int is not taken for an already packed colour.
  EXPECT_EQ(colour_of(w, rgba, Value::of_int(0x11223344)), kTileWhite);
  // This class has neither DrawColor nor Style, and missing properties read as white and style 0.
  const ObjId bare = w.add_object("Texture", "NoColour");
  EXPECT_EQ(canvas_draw_state(w.vm(), bare).color, kTileWhite);
  EXPECT_EQ(canvas_draw_state(w.vm(), bare).style, 0);
}

TEST(TileList, ColourMembersAndStyleReadAsBytes) {
  KitWorld w = colour_world();
  const ObjId rgba = w.add_object("RgbaCanvas", "Rgba");
  // Whole numbers keep their low byte: 256 gives 0, -1 gives 255, and 300.0 gives 300 - 256 = 44.
  // Floats beyond the int32 range give the low byte of the nearest limit: 1e10 gives 255 from
  // 0x7FFFFFFF, -3e9 gives 0 from 0x80000000. NaN and strings give 0.
  const struct {
    Value member;
    std::uint8_t byte;
  } cases[] = {
      {Value::of_int(256), 0},
      {Value::of_int(-1), 255},
      {Value::of_float(300.0f), 44},
      {Value::of_float(1.0e10f), 255},
      {Value::of_float(-3.0e9f), 0},
      {Value::of_float(std::numeric_limits<float>::quiet_NaN()), 0},
      {Value::of_bool(true), 1},
      {Value::of_str("12"), 0},
  };
  for (const auto& c : cases) {
    // The member stands in red; the other channels are fixed.
    const Value colour = Value::of_struct({c.member, Value::of_byte(2), Value::of_byte(3), Value::of_byte(4)});
    // 0x04030200 holds the fixed alpha 4, blue 3 and green 2, leaving the low byte for the member
    // under test.
    EXPECT_EQ(colour_of(w, rgba, colour), 0x04030200u | c.byte) << script::value_tag_name(c.member.tag());
  }
  // The fraction is cut off, not rounded: 3.7 gives 3.
  w.set(rgba, "Style", Value::of_float(3.7f));
  EXPECT_EQ(canvas_draw_state(w.vm(), rgba).style, 3);
}

TEST(TileList, TilesKeepTheirOrderAndTheColourTheyWereAppendedWith) {
  KitWorld w = colour_world();
  const ObjId canvas = w.add_object("RgbaCanvas", "Rgba");
  const ObjId texture = w.add_object("Texture", "Tex");
  w.set(canvas, "DrawColor", bytes4(1, 2, 3, 4));
  w.set(canvas, "Style", Value::of_byte(5));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The first group is x, y, w, h, the second u, v, ul, vl.
  push_tile(w.vm(), canvas, texture, {1, 2, 3, 4}, {5, 6, 7, 8});
  // Untextured and unchecked: kept all the same.
  push_tile(w.vm(), canvas, std::nullopt, {nan, -2, 0, -1}, kWholeTexture);
  // Changed after two pushes; those tiles must keep 0x04030201, since a tile stores its colour and
  // does not refer back to the canvas.
  w.set(canvas, "DrawColor", bytes4(9, 9, 9, 9));
  // The texture id is stored as passed, and the canvas's colour and its style 5 play no part.
  push_tile_direct(w.vm(), ObjId{123456}, {0, 0, 1, 1}, {0, 0, 1, 1}, 0xAABBCCDDu, 7);

  const std::vector<TileCommand>& tiles = w.world().tiles;
  ASSERT_EQ(tiles.size(), 3u);
  EXPECT_EQ(tiles[0].texture, texture);
  EXPECT_EQ((std::vector<float>{tiles[0].x, tiles[0].y, tiles[0].w, tiles[0].h, tiles[0].u,
                                tiles[0].v, tiles[0].ul, tiles[0].vl}),
            (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(tiles[0].color, 0x04030201u);
  EXPECT_EQ(tiles[0].style, 5);
  EXPECT_FALSE(tiles[1].texture.has_value());
  // NaN is unequal to itself, so an equality check could not pass here.
  EXPECT_TRUE(std::isnan(tiles[1].x));
  // The -1 of kWholeTexture is stored as it is, not replaced by a texture size when the tile is
  // pushed.
  EXPECT_EQ(tiles[1].ul, -1.0f);
  EXPECT_EQ(tiles[1].color, 0x04030201u);
  EXPECT_EQ(tiles[2].texture, ObjId{123456});
  EXPECT_EQ(tiles[2].color, 0xAABBCCDDu);
  EXPECT_EQ(tiles[2].style, 7);
}

}  // namespace
}  // namespace qv7::world
