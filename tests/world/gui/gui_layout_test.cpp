/*
 * Checks how a component's window properties turn into a pixel rectangle, given the canvas size
 * and the bounds already stored on its owner. Ordinary components read their own window values as
 * fractions or pixels, whereas the parts of combo boxes, list boxes and menu options are placed
 * from the owner's bounds. An owner's bounds therefore have to be set before its parts are laid
 * out, and the tests write them directly with set_bounds instead of drawing a frame. The last test
 * covers component_actual_bounds, which takes the canvas size from the world and may be given a
 * value to convert in place of the stored one.
 */
#include "world/gui/gui_layout.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/float_specials.h"
#include "support/world_kit/gui_kit.h"
#include "world/lib/world.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::GuiWorld;
using Rect = std::vector<float>;


// A vector of floats can be compared and printed whole by the test macros. The comparison is
// exact, and a NaN in it would match nothing, itself included.
Rect layout_rect(TileRect r) { return {r.x, r.y, r.w, r.h}; }

Rect laid_out_800(GuiWorld& g, ObjId component) { return layout_rect(layout_component(g.vm(), component, 800.0f, 600.0f)); }

TEST(GuiLayout, FractionsOfTheCanvasOrTheOwnerAndPixels) {
  GuiWorld g;
  const ObjId owner = g.component("GUIPage", "Owner");
  g.set_bounds(owner, 100, 50, 300, 150);
  const ObjId vendor = g.component("QVPageVendor", "Vendor");
  g.set_bounds(vendor, 100, 50, 300, 150);
  // The owner is 200 by 100 at 100,50. Binding adds the owner's left edge and scaling replaces the
  // canvas width by the owner's: 100 + 0.5 * 800 = 500 when bound, 100 + 0.5 * 200 = 200 when
  // both, 0.5 * 200 = 100 when just scaled. Under the QVPageVendor owner, binding alone already
  // scales, hence 200 in that row.
  const struct {
    float left;
    std::optional<ObjId> owner;
    bool bound;
    bool scale;
    float expected;
  } cases[] = {
      {0.5f, std::nullopt, false, false, 400.0f},
      {1.0f, std::nullopt, false, false, 800.0f},  // 1 is still a fraction
      {1.5f, std::nullopt, false, false, 1.5f},
      {-0.25f, std::nullopt, false, false, -200.0f},
      {0.5f, owner, true, false, 500.0f},  // into the owner, a fraction of the canvas
      {0.5f, owner, true, true, 200.0f},
      {0.5f, owner, false, true, 100.0f},
      {0.5f, std::nullopt, false, true, 400.0f},  // no owner to scale to
      {0.5f, vendor, true, false, 200.0f},
      {0.5f, vendor, false, false, 400.0f},
  };
  const ObjId child = g.component("GUIButton", "Child", {0, 0.25f, 120, 0.5f});
  for (const auto& c : cases) {
    // Each row writes all four properties, so nothing is inherited from the row before it.
    g.w.set(child, "WinLeft", Value::of_float(c.left));
    g.w.set(child, "MenuOwner", Value::of_object(c.owner));
    g.w.set(child, "bBoundToParent", Value::of_bool(c.bound));
    g.w.set(child, "bScaleToParent", Value::of_bool(c.scale));
    const Rect r = laid_out_800(g, child);
    EXPECT_EQ(r[0], c.expected) << c.left << " " << c.bound << c.scale;
    // The width of 120 is above 1 and so is pixels, which scaling to the owner leaves alone.
    EXPECT_EQ(r[2], 120.0f);
  }
  // Top and height follow the same rules vertically.
  g.w.set(child, "MenuOwner", Value::of_object(owner));
  g.w.set(child, "bBoundToParent", Value::of_bool(true));
  g.w.set(child, "bScaleToParent", Value::of_bool(true));
  // WinLeft is still 0.5 from the last table row, giving 100 + 0.5 * 200 = 200. The top is 0.25 of
  // the owner's 100 below 50, and the height is half of 100.
  EXPECT_EQ(laid_out_800(g, child), (Rect{200, 50 + 25, 120, 50}));
  // An owner that is the component itself is none.
  g.w.set(owner, "MenuOwner", Value::of_object(owner));
  g.w.set(owner, "WinLeft", Value::of_float(0.25f));
  EXPECT_EQ(laid_out_800(g, owner)[0], 200.0f);
}

TEST(GuiLayout, ComboBoxAndListBoxPartsFollowTheirOwner) {
  GuiWorld g;
  // The combo box's own fractions play no part below: its parts are placed from the bounds stored
  // by set_bounds. The edit box's window of ones is likewise ignored.
  const ObjId combo = g.component("GUIComboBox", "Combo", {0.9f, 0.9f, 0.9f, 0.9f});
  const ObjId edit = g.component("GUIEditBox", "Edit", {1, 1, 1, 1});
  const ObjId button = g.component("GUIButton", "Show");
  const ObjId box = g.component("GUIListBox", "Box");
  const ObjId list = g.component("GUIList", "List");
  const ObjId other = g.component("GUILabel", "Other", {30, 40, 50, 60});
  for (const ObjId part : {edit, button, box, other}) g.w.set(part, "MenuOwner", Value::of_object(combo));
  g.w.set(list, "MenuOwner", Value::of_object(box));
  g.w.set(combo, "Edit", Value::of_object(edit));
  g.w.set(combo, "MyShowListBtn", Value::of_object(button));
  g.w.set(combo, "MyListBox", Value::of_object(box));
  g.w.set(box, "List", Value::of_object(list));
  g.set_bounds(combo, 10, 20, 210, 40);
  g.set_items(list, {"a", "b", "c", "d", "e", "f", "g"});
  g.w.set(combo, "MaxVisibleItems", Value::of_int(5));
  // The combo box is 200 by 20. The button takes a square as wide as the box is high, at 210 - 20
  // = 190, and the edit part keeps the remaining 180.
  EXPECT_EQ(laid_out_800(g, edit), (Rect{10, 20, 180, 20}));
  EXPECT_EQ(laid_out_800(g, button), (Rect{190, 20, 20, 20}));
  // The list opens directly below the combo box at y 40. Its height is the smaller of seven items
  // and five visible rows times the combo box's height: 5 * 20 = 100.
  EXPECT_EQ(laid_out_800(g, box), (Rect{10, 40, 200, 100}));
  // A component that merely has the combo box as its MenuOwner, without being one of its named
  // parts, keeps its own window.
  EXPECT_EQ(laid_out_800(g, other), (Rect{30, 40, 50, 60}));
  g.w.set(combo, "MaxVisibleItems", Value::of_int(0));
  // The row count is held to at least one, so the list box keeps a height of 20 here, and also
  // below when the list is empty.
  EXPECT_EQ(laid_out_800(g, box), (Rect{10, 40, 200, 20}));
  g.w.set(combo, "MaxVisibleItems", Value::of_int(5));
  g.set_items(list, {});
  EXPECT_EQ(laid_out_800(g, box), (Rect{10, 40, 200, 20}));
  // Narrower than high: the edit part has no width.
  g.set_bounds(combo, 0, 0, 10, 20);
  // Subtracting the button would give 10 - 20 = -10; the width stops at 0.
  EXPECT_EQ(laid_out_800(g, edit), (Rect{0, 0, 0, 20}));
  // A list box's list fills it.
  g.set_bounds(box, 5, 6, 55, 106);
  EXPECT_EQ(laid_out_800(g, list), (Rect{5, 6, 50, 100}));
}

TEST(GuiLayout, MenuOptionsSplitIntoCaptionAndControl) {
  GuiWorld g;
  const ObjId option = g.component("GUIMenuOption", "Option");
  const ObjId label = g.component("GUILabel", "Label");
  const ObjId slider = g.component("GUISlider", "Slider");
  const ObjId check = g.component("GUICheckBoxButton", "Check");
  for (const ObjId part : {label, slider, check}) g.w.set(part, "MenuOwner", Value::of_object(option));
  g.w.set(option, "MyLabel", Value::of_object(label));
  // The caption takes 0.25 * 200 = 50 pixels and the control the remaining 150; flipping swaps
  // their sides. A caption of 300 is pixels and is cut to the option's 200, while a negative one
  // becomes 0. A check box is a square no larger than the height or the remaining width: with 30 -
  // 7.5 = 22.5 left it is 22.5 on a side and centred at (30 - 22.5) / 2 = 3.75.
  const struct {
    float x2;
    float caption;
    bool flipped;
    ObjId control;
    Rect label;
    Rect control_rect;
  } cases[] = {
      {200, 0.25f, false, slider, {0, 0, 50, 30}, {50, 0, 150, 30}},
      {200, 0.25f, true, slider, {150, 0, 50, 30}, {0, 0, 150, 30}},
      {200, 300, false, slider, {0, 0, 200, 30}, {200, 0, 0, 30}},
      {200, -0.5f, false, slider, {0, 0, 0, 30}, {0, 0, 200, 30}},
      {200, 0.25f, false, check, {0, 0, 50, 30}, {50, 0, 30, 30}},
      {30, 0.25f, false, check, {0, 0, 7.5f, 30}, {7.5f, 3.75f, 22.5f, 22.5f}},
      // An owner of negative or NaN width gives the caption no width.
      {-100, 0.25f, false, slider, {0, 0, 0, 30}, {0, 0, -100, 30}},
  };
  for (const auto& c : cases) {
    g.set_bounds(option, 0, 0, c.x2, 30);
    g.w.set(option, "CaptionWidth", Value::of_float(c.caption));
    g.w.set(option, "bFlipped", Value::of_bool(c.flipped));
    g.w.set(option, "MyComponent", Value::of_object(c.control));
    EXPECT_EQ(laid_out_800(g, label), c.label) << c.x2 << " " << c.caption;
    EXPECT_EQ(laid_out_800(g, c.control), c.control_rect) << c.x2 << " " << c.caption;
  }
  g.set_bounds(option, 0, 0, testing::kNaN, 30);
  // This stands apart from the table because a NaN in an expected rectangle could never compare
  // equal; just the label's width is checked.
  EXPECT_EQ(laid_out_800(g, label)[2], 0.0f);
}

TEST(GuiLayout, ActualBoundsAnswerForTheCanvasOrForAProposedValue) {
  GuiWorld g;
  const ObjId c = g.component("GUIButton", "Button", {0.1f, 0.5f, 0.25f, 30});
  // An empty argument list asks for the component's own stored window value; a first argument
  // stands in for it and goes through the same choice between fraction and pixels.
  const auto actual = [&](GuiAxis axis, GuiExtent extent, std::vector<Value> args) {
    return component_actual_bounds(g.vm(), c, axis, extent, args);
  };
  // Without a Canvas object: 640 by 480.
  EXPECT_EQ(actual(GuiAxis::Vertical, GuiExtent::Position, {}), 240.0f);
  EXPECT_EQ(actual(GuiAxis::Horizontal, GuiExtent::Size, {}), 160.0f);
  // The kit's canvas object has no effect on these results until the world points to it, so the
  // two checks above still saw the default size.
  g.world().canvas = g.canvas;
  g.w.set(g.canvas, "SizeX", Value::of_int(800));
  g.w.set(g.canvas, "SizeY", Value::of_int(600));
  EXPECT_EQ(actual(GuiAxis::Horizontal, GuiExtent::Position, {}), 80.0f);
  // An empty value counts as an omitted argument, so the stored 0.1 is used.
  EXPECT_EQ(actual(GuiAxis::Horizontal, GuiExtent::Position, {Value()}), 80.0f);
  EXPECT_EQ(actual(GuiAxis::Horizontal, GuiExtent::Position, {Value::of_float(10)}), 10.0f);
  EXPECT_EQ(actual(GuiAxis::Horizontal, GuiExtent::Size, {Value::of_float(0.5f)}), 400.0f);
  // An int is accepted too, and 1 is still a fraction: 1 * 600.
  EXPECT_EQ(actual(GuiAxis::Vertical, GuiExtent::Size, {Value::of_int(1)}), 600.0f);
  EXPECT_EQ(actual(GuiAxis::Vertical, GuiExtent::Size, {}), 30.0f);
  // A canvas of no size counts as one pixel.
  g.w.set(g.canvas, "SizeX", Value::of_int(0));
  EXPECT_EQ(actual(GuiAxis::Horizontal, GuiExtent::Size, {}), 0.25f);
  // With no component there is nothing to measure, and the answer is 0.
  EXPECT_EQ(component_actual_bounds(g.vm(), std::nullopt, GuiAxis::Horizontal, GuiExtent::Size, {}), 0.0f);
}

}  // namespace
}  // namespace qv7::world
