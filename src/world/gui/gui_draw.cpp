/*
 * Draws the open menu pages by walking each page's component tree and appending to the World's
 * tile list, where later tiles lie over earlier ones. draw_tree lays a component out, publishes
 * its bounds, runs its script delegates, adds the built-in drawing unless OnDraw has answered
 * true, and then goes on to the children. Visible drop-down lists of combo boxes are set aside
 * during the walk and drawn after the last page. Script runs in the middle of all this, so
 * component state is read from properties when it is needed.
 */
#include "world/gui/gui_draw.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/numeric.h"
#include "script/vm.h"
#include "world/canvas/tile_list.h"
#include "world/gui/gui_layout.h"
#include "world/gui/gui_model.h"
#include "world/gui/gui_mouse.h"
#include "world/lib/class_query.h"
#include "world/lib/property_access.h"
#include "world/lib/static_array.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/natives/native_support.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;

// Graphic buttons and list selections blend with the colour's alpha.
constexpr std::uint8_t kBlendedStyle = 5;
// Text in edit boxes and list rows starts this many row heights in.
constexpr float kTextIndent = 0.3f;
// The slider's track: a quarter of its height, across its middle.
constexpr float kTrackTop = 0.375f;
constexpr float kTrackHeight = 0.25f;

// The classes the built-in drawing knows, looked up once per pass.
struct DrawClasses {
  std::optional<script::EntryIndex> page, image, label, button, gfx_button, slider, edit_box, list, combo_box;

  explicit DrawClasses(script::Vm& vm)
      : page(vm.db.find_class_by_name(gui_class::kPage)),
        image(vm.db.find_class_by_name(gui_class::kImage)),
        label(vm.db.find_class_by_name(gui_class::kLabel)),
        button(vm.db.find_class_by_name(gui_class::kButton)),
        gfx_button(vm.db.find_class_by_name(gui_class::kGfxButton)),
        slider(vm.db.find_class_by_name(gui_class::kSlider)),
        edit_box(vm.db.find_class_by_name(gui_class::kEditBox)),
        list(vm.db.find_class_by_name(gui_class::kList)),
        combo_box(vm.db.find_class_by_name(gui_class::kComboBox)) {}
};

// One pass serves the whole walk and is handed down as const, so the class lookups and the canvas
// size stay as they were at its start, whatever script does meanwhile.
struct DrawPass {
  script::Vm& vm;
  DrawClasses classes;
  ObjId canvas;
  float canvas_width;
  float canvas_height;
};

// Bounds, then ClientBounds: left, top, right, bottom.
void store_bounds(script::Vm& vm, ObjId component, TileRect r) {
  const StaticArraySlot bounds = find_static_array(vm, component, "Bounds");
  // Without a Bounds array ClientBounds is not written either. Sizes are stored as far corners: x
  // = 10 with a width of 100 becomes left 10 and right 110.
  if (!bounds.found) return;
  const float corners[4] = {r.x, r.y, r.x + r.w, r.y + r.h};
  const StaticArraySlot client = find_static_array(vm, component, "ClientBounds");
  for (const StaticArraySlot& array : {bounds, client}) {
    for (std::int64_t i = 0; i < 4; ++i) set_static_array_element(vm, component, array, i, Value::of_float(corners[i]));
  }
}

// The page background goes beneath what OnDraw drew (from tile `first` on).
void draw_page_background(script::Vm& vm, ObjId page, TileRect r, std::size_t first) {
  const std::optional<ObjId> background = gui_object(vm, page, "Background");
  // Written as !(w > 0) so that a NaN size is turned away along with zero and negative ones.
  if (!background || !(r.w > 0.0f) || !(r.h > 0.0f)) return;
  const std::size_t before = world_of(vm).tiles.size();
  push_tile_direct(vm, background, r, kWholeTexture, gui_color(vm, page, "BackgroundColor"),
                   gui_byte(vm, page, "BackgroundRStyle"));
  std::vector<TileCommand>& tiles = world_of(vm).tiles;
  // A full list took no background, and its last tile stays where it is.
  if (tiles.size() == before) return;
  // The push put the background last; the rotation moves it down to `first` and keeps the others
  // in order. With first = 5 and 8 tiles before the push, it goes from index 8 to 5, and tiles 5
  // to 7 become 6 to 8. The minimum keeps the index inside the list should script have shortened
  // it.
  const std::size_t at = std::min(first, tiles.size() - 1);
  std::rotate(tiles.begin() + static_cast<std::ptrdiff_t>(at), tiles.end() - 1, tiles.end());
}

void draw_image(script::Vm& vm, ObjId image_component, TileRect r) {
  const std::optional<ObjId> image = gui_object(vm, image_component, "Image");
  const std::uint32_t color = gui_color(vm, image_component, "ImageColor");
  const std::uint8_t style = gui_byte(vm, image_component, "ImageRenderStyle");
  const std::int32_t x1 = gui_int(vm, image_component, "x1");
  const std::int32_t y1 = gui_int(vm, image_component, "y1");
  const std::int32_t x2 = gui_int(vm, image_component, "x2");
  const std::int32_t y2 = gui_int(vm, image_component, "y2");
  // One negative coordinate is enough to choose the whole texture. Otherwise the corners cut out a
  // part: x1 = 10 and x2 = 74 give a source 64 wide.
  if (x1 < 0 || y1 < 0 || x2 < 0 || y2 < 0) {
    push_whole_texture_tile(vm, image, r, color, style);
  } else if (image) {
    // Both corners are at least 0, so the differences cannot overflow.
    const TileSource source{static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2 - x1),
                            static_cast<float>(y2 - y1)};
    push_tile_direct(vm, image, r, source, color, style);
  }
}

void draw_label(const DrawPass& pass, ObjId label, TileRect r) {
  script::Vm& vm = pass.vm;
  const std::string caption = gui_text(vm, label, "Caption");
  // A label names its font itself instead of going through a style, and without a font its caption
  // is not drawn.
  const std::optional<ObjId> font = gui_font_by_name(vm, gui_text(vm, label, "TextFont"), pass.canvas_width);
  if (!font) return;
  gui_draw_caption(vm, font, caption, r, gui_byte(vm, label, "TextAlign"), gui_color(vm, label, "TextColor"));
}

void draw_button(const DrawPass& pass, ObjId button, TileRect r) {
  script::Vm& vm = pass.vm;
  const std::int32_t state = gui_int(vm, button, "MenuState");
  if (const std::optional<ObjId> style = gui_object(vm, button, "Style")) {
    draw_style_image(vm, *style, state, r);
    const std::string caption = gui_text(vm, button, "Caption");
    constexpr std::uint8_t kCentred = 1;
    if (!caption.empty()) draw_style_text(vm, *style, state, r, kCentred, caption, pass.canvas_width);
  }
  // Graphic buttons carry on from here with or without a style, so the graphic lies over both the
  // style image and the caption.
  if (!object_is_a(vm, button, pass.classes.gfx_button)) return;
  // A check box shows its graphic only while checked.
  if (gui_truth(vm, button, "bCheckBox") && !gui_truth(vm, button, "bChecked")) return;
  push_whole_texture_tile(vm, gui_object(vm, button, "Graphic"), r, kTileWhite, kBlendedStyle);
}

void draw_edit_box(const DrawPass& pass, ObjId edit, TileRect r) {
  script::Vm& vm = pass.vm;
  const std::optional<ObjId> style = gui_object(vm, edit, "Style");
  if (!style) return;
  const std::int32_t state = gui_int(vm, edit, "MenuState");
  draw_style_image(vm, *style, state, r);
  const std::string text = gui_text(vm, edit, "TextStr");
  if (text.empty()) return;
  // A box 20 high starts its text 6 in. The width shrinks by the same amount, so the right edge
  // stays where it was.
  const float indent = kTextIndent * r.h;
  draw_style_text(vm, *style, state, {r.x + indent, r.y, r.w - indent, r.h}, 0, text, pass.canvas_width);
}

// The built-in drawing of the first of the known classes the component is.
void draw_builtin(const DrawPass& pass, ObjId component, TileRect r, std::size_t first_tile) {
  script::Vm& vm = pass.vm;
  const DrawClasses& c = pass.classes;
  // The order of these tests counts for a component that belongs to several of the classes. One
  // that belongs to none gets no drawing of its own here, yet draw_tree still visits its children.
  if (object_is_a(vm, component, c.page)) {
    draw_page_background(vm, component, r, first_tile);
  } else if (object_is_a(vm, component, c.image)) {
    draw_image(vm, component, r);
  } else if (object_is_a(vm, component, c.label)) {
    draw_label(pass, component, r);
  } else if (object_is_a(vm, component, c.button)) {
    draw_button(pass, component, r);
  } else if (object_is_a(vm, component, c.slider)) {
    draw_slider(vm, component, r);
  } else if (object_is_a(vm, component, c.edit_box)) {
    draw_edit_box(pass, component, r);
  } else if (object_is_a(vm, component, c.list)) {
    draw_gui_list(vm, component, r, pass.canvas_width);
  }
}

// draw_tree and draw_children call each other, so one has to be declared ahead.
void draw_tree(const DrawPass& pass, ObjId component, std::uint32_t depth, std::vector<ObjId>& deferred);

void draw_children(const DrawPass& pass, ObjId component, std::uint32_t depth, std::vector<ObjId>& deferred) {
  script::Vm& vm = pass.vm;
  // Equal weights keep their order, the later drawn over.
  const std::vector<ObjId> children = gui_children_by_weight(vm, component, WeightOrder::LightestFirst);
  std::optional<ObjId> list_box;
  if (object_is_a(vm, component, pass.classes.combo_box)) list_box = gui_object(vm, component, "MyListBox");
  for (const ObjId child : children) {
    // For anything but a combo box list_box is empty and equals no child. A hidden list is not set
    // aside; it goes to draw_tree, which returns at once.
    if (child == list_box && gui_visible(vm, child)) {
      deferred.push_back(child);
      continue;
    }
    draw_tree(pass, child, depth + 1, deferred);
  }
}

void draw_tree(const DrawPass& pass, ObjId component, std::uint32_t depth, std::vector<ObjId>& deferred) {
  script::Vm& vm = pass.vm;
  // The depth limit also ends the walk when components contain one another in a circle. A hidden
  // component takes its whole subtree with it: no layout, no delegates, no tiles.
  if (depth > kMaxGuiDepth || !gui_visible(vm, component)) return;
  const TileRect r = layout_component(vm, component, pass.canvas_width, pass.canvas_height);
  // The bounds are stored before the delegates run, so script reads those of this pass. The
  // rectangle itself is settled by now: if OnPreDraw moves the component, the built-in drawing
  // below still uses the old place.
  store_bounds(vm, component, r);
  (void)call_gui_delegate(vm, component, "OnPreDraw", {Value::of_object(pass.canvas)});
  // Counted after OnPreDraw and before OnDraw, so a page background goes over what the first drew
  // and beneath what the second drew.
  const std::size_t first_tile = world_of(vm).tiles.size();
  // OnDraw answering true has drawn the component itself.
  if (!script::arg_bool(call_gui_delegate(vm, component, "OnDraw", {Value::of_object(pass.canvas)}))) {
    draw_builtin(pass, component, r, first_tile);
  }
  // Children are drawn even when OnDraw has answered true, since that answer covers the component
  // alone.
  draw_children(pass, component, depth, deferred);
}

}  // namespace

void draw_menu_stack(script::Vm& vm, ObjId canvas, std::uint32_t width, std::uint32_t height) {
  const std::optional<ObjId> controller = world_of(vm).gui_controller;
  if (!controller) return;
  // A copy: drawing runs script, which may change the stack.
  const Value stack = get_property(vm, *controller, "MenuStack");
  if (!stack.is(script::ValueTag::Array)) return;
  const DrawPass pass{vm, DrawClasses(vm), canvas, static_cast<float>(width), static_cast<float>(height)};
  std::vector<ObjId> deferred;
  // Pages are drawn in stack order, so a later one covers an earlier one; elements that name no
  // existing object are skipped.
  for (const Value& element : stack.as_array()) {
    if (const std::optional<ObjId> page = existing_object(vm, script::arg_object(element))) {
      draw_tree(pass, *page, 0, deferred);
    }
  }
  // Open drop-down lists lie over every page; lists they defer are dropped.
  for (const ObjId box : deferred) {
    // A list of its own, because appending to `deferred` while looping over it could invalidate
    // the loop.
    std::vector<ObjId> dropped;
    draw_tree(pass, box, 1, dropped);
  }
}

void draw_slider(script::Vm& vm, ObjId slider, TileRect r) {
  const std::uint8_t state = gui_byte(vm, slider, "MenuState");
  const float min = gui_number(vm, slider, "MinValue");
  const float max = gui_number(vm, slider, "MaxValue");
  const float value = gui_number(vm, slider, "Value");
  // Stays 0 when the range is empty or reversed, which also avoids a division by zero. The
  // argument order in the clamp matters: std::min passes on a NaN given first, and std::max then
  // returns its own first argument, 0.
  float t = 0.0f;
  // A NaN value sits at the start.
  if (max > min) t = std::max(0.0f, std::min((value - min) / (max - min), 1.0f));
  // In a slider 16 high the track begins 6 down and is 4 high, which leaves 6 below it.
  if (const std::optional<ObjId> track = gui_object(vm, slider, "Style")) {
    draw_slider_style_image(vm, *track, state, {r.x, r.y + kTrackTop * r.h, r.w, kTrackHeight * r.h});
  }
  if (const std::optional<ObjId> thumb = gui_object(vm, slider, "ButtonStyle")) {
    // The thumb is a square as high as the slider, so it travels over the width less one height.
    // At t = 0.5 in a slider 100 wide and 20 high it starts 40 in and ends at 60. A slider
    // narrower than it is high keeps its thumb at the left.
    draw_slider_style_image(vm, *thumb, state, {r.x + t * std::max(r.w - r.h, 0.0f), r.y, r.h, r.h});
  }
}

void draw_gui_list(script::Vm& vm, ObjId list, TileRect r, float canvas_width) {
  const std::vector<std::string> items = gui_list_items(vm, list);
  const std::optional<ObjId> style = gui_object(vm, list, "Style");
  if (style) draw_style_image(vm, *style, 0, r);
  // The frame above is drawn for an empty list too. Leaving here matters for the division below,
  // since no items would mean no rows; with one item or more there is at least one row.
  if (items.empty()) return;
  const std::size_t rows = list_visible_rows(vm, list, items.size());
  // The rows in use share the full height: 3 items in a list 120 high get 40 each, even when a
  // page could hold 8.
  const float row_height = r.h / static_cast<float>(rows);
  const std::int32_t selected = gui_int(vm, list, "Index");
  const auto first = static_cast<std::size_t>(std::max(gui_int(vm, list, "Top"), 0));
  // With 10 items, 4 rows and Top = 8 the end is 10, so two rows are drawn and the rest stays
  // empty. A Top beyond the last item puts the end at or before the start, and no row is drawn.
  const std::size_t end = std::min(first + rows, items.size());
  for (std::size_t i = first; i < end; ++i) {
    const float y = r.y + static_cast<float>(i - first) * row_height;
    // Compared as signed numbers, so an Index of -1 selects no row.
    if (static_cast<std::int64_t>(i) == selected) {
      const std::optional<ObjId> image = gui_object(vm, list, "SelectedImage");
      if (image && r.w > 0.0f && row_height > 0.0f) {
        push_tile_direct(vm, image, {r.x, y, r.w, row_height}, kWholeTexture, gui_color(vm, list, "SelectedBKColor"),
                         kBlendedStyle);
      }
    }
    // Pushed after the selection image, so the text lies over it. Without a style the rows have no
    // text, but the selection still shows.
    if (style) {
      const float indent = kTextIndent * row_height;
      draw_style_text(vm, *style, 0, {r.x + indent, y, r.w - indent, row_height}, 0, items[i], canvas_width);
    }
  }
}

// For a list inside a combo box, the combo's MaxVisibleItems replaces the list's own ItemsPerPage,
// even when that is set. Zero or less means all items, and the answer is at most the number of
// items, so an empty list gives 0.
std::size_t list_visible_rows(script::Vm& vm, ObjId list, std::size_t items) {
  std::int32_t per_page = gui_int(vm, list, "ItemsPerPage");
  if (const std::optional<ObjId> combo = owning_combo_box(vm, list)) per_page = gui_int(vm, *combo, "MaxVisibleItems");
  if (per_page <= 0) return items;
  return std::min(static_cast<std::size_t>(per_page), items);
}

}  // namespace qv7::world
