/*
 * Checks how a stack of menu pages held as script objects becomes a list of tiles, script events
 * and stored bounds. A test builds its own GuiWorld, sets component properties by name, links
 * children and pushes a page; draw_800 then clears the tiles and events and draws one frame. The
 * expectations read the tile list, the recorded events or the bounds written back to the
 * components. Properties and bounds outlive a frame while tiles and events do not, so the steps
 * inside a test depend on their order. Expected text positions rest on glyphs of 10 by 10.
 */
#include "world/gui/gui_draw.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "support/world_kit/gui_kit.h"
#include "world/canvas/tile_list.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::GuiWorld;
using Lines = std::vector<std::string>;

// "Texture x,y w*h" per tile.
Lines drawn_tiles(GuiWorld& g) {
  Lines out;
  for (const TileCommand& t : g.world().tiles) out.push_back(fmt::format("{} {},{} {}*{}", g.name(t.texture), t.x, t.y, t.w, t.h));
  return out;
}

// Clearing first leaves the tiles and events of just this one frame to compare. Component
// properties and stored bounds are not reset here, so they carry over from one call to the next
// within a test.
void draw_800(GuiWorld& g) {
  g.world().tiles.clear();
  g.w.clear_events();
  draw_menu_stack(g.vm(), g.canvas, 800, 600);
}

// A style whose state images are textures named "<prefix><state>" and whose
// text is drawn with KitFonts.Wide (10 by 10 glyphs on Page0).
ObjId plain_style(GuiWorld& g, std::string_view prefix) {
  // The style gets no Fonts entry, so its text is found through FontNames, and a test that expects
  // text must first register a font named "Wide" with gui_font. A test without that registration
  // can still use the style for its images.
  const ObjId style = g.w.add_object("GUIStyles", fmt::format("{}Style", prefix));
  for (std::int64_t i = 0; i < 5; ++i) {
    g.set_element(style, "Images", i, Value::of_object(g.w.add_object("Texture", fmt::format("{}{}", prefix, i))));
    g.set_element(style, "ImgColors", i, testing::color_value(255, 255, 255, 255));
    g.set_element(style, "FontNames", i, Value::of_str("Wide"));
  }
  return style;
}

TEST(GuiDraw, OnlyPagesThatReadVisibleAreDrawnAndBounded) {
  GuiWorld g;
  const ObjId page = g.component("GUIPage", "Page", {10, 20, 100, 50});
  g.push_page(page);
  // An empty value, a float of 1.0 and a false bool all leave the page hidden. A non-zero float
  // does not read as true here, whereas the byte 1 set after the loop does.
  for (const Value& visible : {Value(), Value::of_float(1.0f), Value::of_bool(false)}) {
    g.w.set(page, "bVisible", visible);
    draw_800(g);
    EXPECT_TRUE(g.w.events().empty());
    // A hidden page is not laid out, so its bounds stay at zero. The check has to come before the
    // visible case, because bounds written there would remain.
    EXPECT_EQ(g.bounds(page), (std::vector<float>{0, 0, 0, 0}));
  }
  g.w.set(page, "bVisible", Value::of_byte(1));
  draw_800(g);
  // Bounds hold left, top, right and bottom, not a size: 10 + 100 = 110 and 20 + 50 = 70.
  EXPECT_EQ(g.bounds(page), (std::vector<float>{10, 20, 110, 70}));
  EXPECT_EQ(testing::show_value(g.vm(), g.w.get(page, "ClientBounds")), "Float(10.0)");
  EXPECT_EQ(g.events_named({"OnPreDraw", "OnDraw"}), (Lines{"Page.OnPreDraw(Canvas0)", "Page.OnDraw(Canvas0)"}));
}

TEST(GuiDraw, NestingStopsBelowDepthSixteen) {
  GuiWorld g;
  std::vector<ObjId> chain;
  // Depths 0 to 17 make eighteen components, one more than the walk reaches. Each window is 5 wide
  // at x 2, so a component that was laid out has a right edge of 7 and one that was not keeps 0.
  for (int depth = 0; depth <= 17; ++depth) {
    chain.push_back(g.component(depth == 0 ? "GUIPage" : "GUIMultiComponent", fmt::format("C{}", depth), {2, 2, 5, 5}));
    if (depth > 0) g.add_child(chain[depth - 1], chain.back());
  }
  g.push_page(chain[0]);
  draw_800(g);
  EXPECT_EQ(g.bounds(chain[16])[2], 7.0f);
  EXPECT_EQ(g.bounds(chain[17])[2], 0.0f);
  // Cycles end at the same depth: the last of the chain is still only
  // reached below it.
  g.add_child(chain[17], chain[0]);
  // The link from C17 starts out of reach, but this one closes a loop the walk does enter, from C0
  // to C1 and back. Reaching C17 through that loop takes more steps than the direct seventeen, so
  // it stays untouched.
  g.add_child(chain[1], chain[0]);
  draw_800(g);
  EXPECT_EQ(g.bounds(chain[17])[2], 0.0f);
}

TEST(GuiDraw, ChildrenGoByWeightThenByOrder) {
  GuiWorld g;
  const ObjId page = g.component("GUIPage", "Page");
  // The negative zero of T sorts ahead of positive zero. The bool of S counts as 0 and ties with
  // U, while the int 1 of R ties with the float 1 of Q. Ties keep the order in which the children
  // were added, which gives T, S, U, Q, R, P.
  const struct {
    const char* name;
    Value weight;
  } children[] = {{"P", Value::of_float(2)}, {"Q", Value::of_float(1)}, {"R", Value::of_int(1)},
                  {"S", Value::of_bool(true)}, {"T", Value::of_float(-0.0f)}, {"U", Value::of_float(0.0f)}};
  for (const auto& c : children) {
    const ObjId child = g.component("GUILabel", c.name);
    g.w.set(child, "RenderWeight", c.weight);
    g.add_child(page, child);
  }
  g.push_page(page);
  draw_800(g);
  EXPECT_EQ(g.events_named({"OnPreDraw"}), (Lines{"Page.OnPreDraw(Canvas0)", "T.OnPreDraw(Canvas0)",
                                                  "S.OnPreDraw(Canvas0)", "U.OnPreDraw(Canvas0)",
                                                  "Q.OnPreDraw(Canvas0)", "R.OnPreDraw(Canvas0)",
                                                  "P.OnPreDraw(Canvas0)"}));
}

TEST(GuiDraw, OnDrawAnsweringTrueSkipsOnlyTheBuiltInDrawing) {
  GuiWorld g;
  (void)g.gui_font("Wide", {"KitFonts.Wide"}, {});
  const ObjId page = g.component("GUIPage", "Page");
  const ObjId button = g.component("GUIButton", "Button", {10, 10, 40, 20});
  const ObjId inner = g.component("GUIImage", "Inner", {12, 12, 8, 8});
  g.w.set(button, "Style", Value::of_object(plain_style(g, "Btn")));
  g.w.set(button, "Caption", Value::of_str("OK"));
  g.w.set(inner, "Image", Value::of_object(g.w.add_object("Texture", "Icon")));
  // With x1 at -1 the image shows its whole texture, so no source rectangle has to be set.
  g.w.set(inner, "x1", Value::of_int(-1));
  g.add_child(page, button);
  g.add_child(button, inner);
  g.push_page(page);
  draw_800(g);
  // The caption is 20 wide and 10 high, centred in the 40 by 20 button: x is 10 + (40 - 20) / 2 =
  // 20 and y is 10 + (20 - 10) / 2 = 15. The child's tile comes after both the image and the text
  // of its parent.
  EXPECT_EQ(drawn_tiles(g), (Lines{"Btn0 10,10 40*20", "Page0 20,15 10*10", "Page0 30,15 10*10", "Icon 12,12 8*8"}));
  // The handler sits on the base class and so runs for the page, the button and the inner image
  // alike. Comparing self with the button limits the true answer to that one component.
  g.w.on("GUIComponent.OnDraw", {.run = [button](script::Vm&, std::optional<ObjId> self, std::span<Value>) {
           return script::NativeResult(Value::of_bool(self == button));
         }});
  // Moving the button by one pixel shows that layout still runs in this frame. With an unchanged
  // window, bounds left over from the first frame would look the same.
  g.w.set(button, "WinLeft", Value::of_float(11));
  draw_800(g);
  EXPECT_EQ(drawn_tiles(g), (Lines{"Icon 12,12 8*8"}));
  EXPECT_EQ(g.bounds(button), (std::vector<float>{11, 10, 51, 30}));
}

TEST(GuiDraw, ThePageBackgroundLiesBeneathWhatOnDrawDrew) {
  GuiWorld g;
  const ObjId page = g.component("GUIPage", "Page", {0, 0, 64, 32});
  const ObjId back = g.w.add_object("Texture", "Back");
  // Colour and render style are set while there is still no Background texture; the first frame
  // shows that they add no tile by themselves.
  g.w.set(page, "BackgroundColor", testing::color_value(1, 2, 3, 4));
  g.w.set(page, "BackgroundRStyle", Value::of_byte(5));
  g.push_page(page);
  // Makes a handler that appends one tile marked with the given texture index. The indexes just
  // past Back serve as labels to tell the tiles apart, which works because the checks compare ids
  // and look up no names.
  const auto push = [](std::uint32_t texture) {
    return [texture](script::Vm& vm, std::optional<ObjId>, std::span<Value>) {
      push_tile_direct(vm, ObjId{texture}, {}, {}, kTileWhite, 0);
      return script::NativeResult(Value());
    };
  };
  g.w.on("GUIComponent.OnPreDraw", {.run = push(back.index + 1)});
  g.w.on("GUIComponent.OnDraw", {.run = [&](script::Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
           (void)push(back.index + 2)(vm, self, args);
           return push(back.index + 3)(vm, self, args);
         }});
  const ObjId pre{back.index + 1};
  const ObjId first{back.index + 2};
  const ObjId second{back.index + 3};
  draw_800(g);
  std::vector<std::optional<ObjId>> order;
  for (const TileCommand& t : g.world().tiles) order.push_back(t.texture);
  EXPECT_EQ(order, (std::vector<std::optional<ObjId>>{pre, first, second}));
  g.w.set(page, "Background", Value::of_object(back));
  draw_800(g);
  order.clear();
  for (const TileCommand& t : g.world().tiles) order.push_back(t.texture);
  // The background goes after the tile from OnPreDraw but ahead of both tiles from OnDraw.
  EXPECT_EQ(order, (std::vector<std::optional<ObjId>>{pre, back, first, second}));
  // The first colour member lands in the lowest byte, so 1, 2, 3, 4 packs to 0x04030201.
  EXPECT_EQ(g.world().tiles[1].color, 0x04030201u);
  EXPECT_EQ(g.world().tiles[1].style, 5);
  EXPECT_EQ(g.world().tiles[1].ul, -1.0f);

  // With the list full the background is refused like any tile, and what
  // OnDraw drew stays where it was.
  g.w.on("GUIComponent.OnPreDraw", {.run = [&](script::Vm& vm, std::optional<ObjId>, std::span<Value>) {
           while (world_of(vm).tiles.size() < kMaxFrameTiles - 2) push_tile_direct(vm, pre, {}, {}, kTileWhite, 0);
           return script::NativeResult(Value());
         }});
  draw_800(g);
  const std::vector<TileCommand>& full = g.world().tiles;
  ASSERT_EQ(full.size(), kMaxFrameTiles);
  EXPECT_EQ(full[kMaxFrameTiles - 2].texture, first);
  EXPECT_EQ(full[kMaxFrameTiles - 1].texture, second);
  // The single drop is the background, which shows that it is added after OnDraw has run. Had it
  // come first, it would have taken a slot and the second OnDraw tile would have been refused.
  EXPECT_EQ(g.world().tiles_dropped, 1u);
}

TEST(GuiDraw, ImagesShowTheirSourceRectangleOrTheWholeTexture) {
  GuiWorld g;
  const ObjId page = g.component("GUIPage", "Page");
  const ObjId image = g.component("GUIImage", "Image", {4, 4, 40, 20});
  g.w.set(image, "Image", Value::of_object(g.w.add_object("Texture", "Pic")));
  g.w.set(image, "ImageRenderStyle", Value::of_byte(3));
  g.add_child(page, image);
  g.push_page(page);
  // x2 and y2 are edges, not sizes: from 2,3 to 32,16 the source is 30 by 13. An x1 of -1 selects
  // the whole texture, marked by a source size of -1. A width of 0 suppresses the tile in
  // whole-texture mode, yet with a source rectangle the tile is still pushed, 0 wide.
  const struct {
    std::int32_t x1, y1, x2, y2;
    float width;
    Lines tiles;
    std::vector<float> source;
  } cases[] = {
      {-1, 0, 32, 16, 40, {"Pic 4,4 40*20"}, {0, 0, -1, -1}},
      {0, 0, 32, 16, 40, {"Pic 4,4 40*20"}, {0, 0, 32, 16}},
      {-1, 0, 32, 16, 0, {}, {}},
      {2, 3, 32, 16, 0, {"Pic 4,4 0*20"}, {2, 3, 30, 13}},
  };
  for (const auto& c : cases) {
    g.w.set(image, "x1", Value::of_int(c.x1));
    g.w.set(image, "y1", Value::of_int(c.y1));
    g.w.set(image, "x2", Value::of_int(c.x2));
    g.w.set(image, "y2", Value::of_int(c.y2));
    g.w.set(image, "WinWidth", Value::of_float(c.width));
    draw_800(g);
    EXPECT_EQ(drawn_tiles(g), c.tiles) << c.x1;
    if (c.tiles.empty()) continue;
    const TileCommand& t = g.world().tiles[0];
    EXPECT_EQ((std::vector<float>{t.u, t.v, t.ul, t.vl}), c.source) << c.x1;
    EXPECT_EQ(t.style, 3);
  }
}

TEST(GuiDraw, GraphicButtonsAsCheckBoxes) {
  GuiWorld g;
  const ObjId page = g.component("GUIPage", "Page");
  const ObjId check = g.component("GUIGFXButton", "Check", {0, 0, 16, 16});
  g.w.set(check, "Graphic", Value::of_object(g.w.add_object("Texture", "Tick")));
  g.add_child(page, check);
  g.push_page(page);
  // An unchecked check box shows no graphic, but a button that is not a check box shows it
  // whatever bChecked says.
  const struct {
    bool check_box, checked;
    std::size_t tiles;
  } cases[] = {{true, false, 0}, {true, true, 1}, {false, false, 1}};
  for (const auto& c : cases) {
    g.w.set(check, "bCheckBox", Value::of_bool(c.check_box));
    g.w.set(check, "bChecked", Value::of_bool(c.checked));
    draw_800(g);
    ASSERT_EQ(g.world().tiles.size(), c.tiles);
    if (c.tiles == 1) {
      EXPECT_EQ(g.world().tiles[0].color, kTileWhite);
      EXPECT_EQ(g.world().tiles[0].style, 5);
    }
  }
}

TEST(GuiDraw, SliderTrackAndThumb) {
  GuiWorld g;
  const ObjId page = g.component("GUIPage", "Page");
  const ObjId slider = g.component("GUISlider", "Slider", {0, 0, 200, 20});
  g.w.set(slider, "Style", Value::of_object(plain_style(g, "Track")));
  g.w.set(slider, "ButtonStyle", Value::of_object(plain_style(g, "Thumb")));
  g.w.set(slider, "MaxValue", Value::of_float(100));
  g.w.set(slider, "MenuState", Value::of_byte(1));
  g.add_child(page, slider);
  g.push_page(page);
  // The track is 5 high and centred, (20 - 5) / 2 = 7.5. The thumb is 20 wide, leaving 200 - 20 =
  // 180 of travel: value 25 of 0 to 100 gives 0.25 * 180 = 45, and 150 is held at the end, 180.
  // When minimum and maximum are both 100 there is no range to divide by, and the thumb rests at
  // 0.
  const struct {
    float min, value;
    Lines tiles;
  } cases[] = {
      {0, 25, {"Track1 0,7.5 200*5", "Thumb1 45,0 20*20"}},
      {0, 150, {"Track1 0,7.5 200*5", "Thumb1 180,0 20*20"}},
      {100, 50, {"Track1 0,7.5 200*5", "Thumb1 0,0 20*20"}},
  };
  for (const auto& c : cases) {
    g.w.set(slider, "MinValue", Value::of_float(c.min));
    g.w.set(slider, "Value", Value::of_float(c.value));
    draw_800(g);
    EXPECT_EQ(drawn_tiles(g), c.tiles);
  }
}

TEST(GuiDraw, ListsShowTheirVisibleRowsWithTheSelectionUnderItsText) {
  GuiWorld g;
  (void)g.gui_font("Wide", {"KitFonts.Wide"}, {});
  const ObjId page = g.component("GUIPage", "Page");
  const ObjId list = g.component("GUIList", "List", {0, 100, 200, 80});
  g.w.set(list, "Style", Value::of_object(plain_style(g, "List")));
  g.w.set(list, "SelectedImage", Value::of_object(g.w.add_object("Texture", "Sel")));
  g.set_items(list, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
  g.w.set(list, "Index", Value::of_int(5));
  g.add_child(page, list);
  g.push_page(page);
  // Four rows in 80 pixels are 20 high; starting at item 3, the selected item 5 is the third row,
  // at 100 + 2 * 20 = 140. Text is indented by 0.3 of the row height, 6 here, and centred 5 down.
  // With ItemsPerPage 0 all ten items share the height: rows of 8, an indent of 2.4 and text at
  // 100 + (8 - 10) / 2 = 99. A Top past the last item leaves just the background.
  const struct {
    std::int32_t per_page, top;
    Lines tiles;
  } cases[] = {
      {4, 3, {"List0 0,100 200*80", "Page0 6,105 10*10", "Page0 6,125 10*10", "Sel 0,140 200*20", "Page0 6,145 10*10",
              "Page0 6,165 10*10"}},
      {0, 9, {"List0 0,100 200*80", "Page0 2.4,99 10*10"}},
      {4, 12, {"List0 0,100 200*80"}},
  };
  for (const auto& c : cases) {
    g.w.set(list, "ItemsPerPage", Value::of_int(c.per_page));
    g.w.set(list, "Top", Value::of_int(c.top));
    draw_800(g);
    EXPECT_EQ(drawn_tiles(g), c.tiles) << c.per_page << " " << c.top;
  }
  g.w.set(list, "ItemsPerPage", Value::of_int(-2));
  // A negative count behaves like 0: the item count passed in becomes the number of rows.
  EXPECT_EQ(list_visible_rows(g.vm(), list, 10), 10u);
  // A combo box two owners up decides the rows.
  const ObjId box = g.component("GUIListBox", "Box");
  const ObjId combo = g.component("GUIComboBox", "Combo");
  g.w.set(list, "MenuOwner", Value::of_object(box));
  g.w.set(box, "MenuOwner", Value::of_object(combo));
  g.w.set(combo, "MaxVisibleItems", Value::of_int(3));
  g.w.set(list, "ItemsPerPage", Value::of_int(7));
  EXPECT_EQ(list_visible_rows(g.vm(), list, 10), 3u);
  // The combo box allows three rows, but no more rows are reported than there are items.
  EXPECT_EQ(list_visible_rows(g.vm(), list, 2), 2u);
  // Owners that own themselves end the walk.
  g.w.set(box, "MenuOwner", Value::of_object(box));
  // The walk no longer gets to the combo box, so the list's own ItemsPerPage of 7 applies again.
  EXPECT_EQ(list_visible_rows(g.vm(), list, 10), 7u);
}

TEST(GuiDraw, OpenDropDownListsComeAfterEveryPage) {
  GuiWorld g;
  const ObjId first = g.component("GUIPage", "First");
  const ObjId second = g.component("GUIPage", "Second");
  const ObjId combo = g.component("GUIComboBox", "Combo");
  const ObjId box = g.component("GUIListBox", "Box");
  const ObjId deeper = g.component("GUIComboBox", "Deeper");
  const ObjId deeper_box = g.component("GUIListBox", "DeeperBox");
  g.w.set(combo, "MyListBox", Value::of_object(box));
  g.w.set(deeper, "MyListBox", Value::of_object(deeper_box));
  g.add_child(first, combo);
  g.add_child(combo, box);
  g.add_child(box, deeper);
  g.add_child(deeper, deeper_box);
  g.push_page(first);
  g.push_page(second);
  draw_800(g);
  // Box is a child of Combo but also its MyListBox, so it is held back until Second has been
  // drawn. DeeperBox does not appear: a drop-down list found while the held-back ones are drawn is
  // not drawn in turn.
  EXPECT_EQ(g.events_named({"OnPreDraw"}), (Lines{"First.OnPreDraw(Canvas0)", "Combo.OnPreDraw(Canvas0)",
                                                  "Second.OnPreDraw(Canvas0)", "Box.OnPreDraw(Canvas0)",
                                                  "Deeper.OnPreDraw(Canvas0)"}));
  // Hiding the list box removes Deeper as well, since its children are reached through it.
  g.w.set(box, "bVisible", Value::of_bool(false));
  draw_800(g);
  EXPECT_EQ(g.events_named({"OnPreDraw"}), (Lines{"First.OnPreDraw(Canvas0)", "Combo.OnPreDraw(Canvas0)",
                                                  "Second.OnPreDraw(Canvas0)"}));
}

TEST(GuiDraw, EditBoxTextIsIndentedAndNothingIsDrawnWithoutAStyle) {
  GuiWorld g;
  (void)g.gui_font("Wide", {"KitFonts.Wide"}, {});
  const ObjId page = g.component("GUIPage", "Page");
  const ObjId edit = g.component("GUIEditBox", "Edit", {0, 0, 100, 10});
  g.w.set(edit, "TextStr", Value::of_str("A"));
  g.add_child(page, edit);
  g.push_page(page);
  draw_800(g);
  EXPECT_TRUE(g.world().tiles.empty());
  g.w.set(edit, "Style", Value::of_object(plain_style(g, "Edit")));
  g.w.set(edit, "MenuState", Value::of_byte(9));
  draw_800(g);
  // State 9 is past the last of the five images and uses the last, Edit4. The text indent is 0.3
  // of the height, 0.3 * 10 = 3.
  EXPECT_EQ(drawn_tiles(g), (Lines{"Edit4 0,0 100*10", "Page0 3,0 10*10"}));
}

}  // namespace
}  // namespace qv7::world
