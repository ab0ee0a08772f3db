/*
 * Reads the script objects that make up the menus by property name, calls their delegates, and
 * turns a style's entry for a menu state into an image tile or a caption. For drawing, the style
 * is made live, the state is reduced to an index, and that one index selects the image, colours,
 * render style and font from parallel static arrays. A caption then gets a font fitting the canvas
 * width, is measured, wrapped if needed and placed line by line. The World supplies the controller
 * whose font stack is searched by name, and it receives the log lines of failed delegate calls.
 */
#include "world/gui/gui_model.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/numeric.h"
#include "core/text.h"
#include "script/call.h"
#include "script/objects.h"
#include "script/state.h"
#include "script/struct_members.h"
#include "script/vm.h"
#include "world/canvas/canvas_text.h"
#include "world/canvas/tile_list.h"
#include "world/gui/gui_fonts.h"
#include "world/lib/property_access.h"
#include "world/lib/static_array.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/natives/native_support.h"

namespace qv7::world {

using script::ObjId;
using script::Value;
using script::ValueTag;

float gui_number(script::Vm& vm, ObjId object, script::NameText name) {
  return script::arg_float(property_ref(vm, object, name));
}

std::int32_t gui_int(script::Vm& vm, ObjId object, script::NameText name) {
  return script::arg_int(property_ref(vm, object, name));
}

std::uint8_t gui_byte(script::Vm& vm, ObjId object, script::NameText name) {
  return script::arg_byte(property_ref(vm, object, name));
}

bool gui_truth(script::Vm& vm, ObjId object, script::NameText name) {
  return script::arg_bool(property_ref(vm, object, name));
}

std::string gui_text(script::Vm& vm, ObjId object, script::NameText name) {
  return script::arg_str(property_ref(vm, object, name));
}

std::optional<ObjId> gui_object(script::Vm& vm, ObjId object, script::NameText name) {
  return property_object(vm, object, name);
}

bool gui_visible(script::Vm& vm, ObjId object) { return gui_truth(vm, object, "bVisible"); }

std::vector<ObjId> gui_children(script::Vm& vm, ObjId object) {
  std::vector<ObjId> children;
  const Value& controls = property_ref(vm, object, "Controls");
  if (!controls.is(ValueTag::Array)) return children;
  for (const Value& element : controls.as_array()) {
    // Elements that yield no object are skipped, so an index into the result need not be an index
    // into "Controls". A child listed twice appears twice.
    if (const std::optional<ObjId> child = existing_object(vm, script::arg_object(element))) {
      children.push_back(*child);
    }
  }
  return children;
}

std::vector<ObjId> gui_children_by_weight(script::Vm& vm, ObjId object, WeightOrder order) {
  std::vector<std::pair<std::int32_t, ObjId>> weighted;
  for (const ObjId child : gui_children(vm, object)) {
    // Each weight is read once and turned into an integer key. Comparing integers keeps the
    // ordering consistent even for NaN, which would break the sort if the floats were compared
    // directly.
    weighted.emplace_back(core::float_total_order_key(gui_number(vm, child, "RenderWeight")), child);
  }
  // The heaviest-first order is not the reverse of the other, because stability keeps ties in
  // array order. For A 0.5, B 0.2 and C 0.5, lightest first gives B, A, C and heaviest first gives
  // A, C, B.
  std::stable_sort(weighted.begin(), weighted.end(), [order](const auto& a, const auto& b) {
    return order == WeightOrder::LightestFirst ? a.first < b.first : a.first > b.first;
  });
  std::vector<ObjId> children;
  children.reserve(weighted.size());
  for (const auto& [weight, child] : weighted) children.push_back(child);
  return children;
}

Value get_static_array_element(script::Vm& vm, ObjId object, script::NameText name, std::int64_t index) {
  return static_array_element(vm, object, find_static_array(vm, object, name), index);
}

std::array<float, 4> stored_bounds(script::Vm& vm, ObjId component) {
  // The array is looked up once and its slot reused for the four corners.
  const StaticArraySlot bounds = find_static_array(vm, component, "Bounds");
  std::array<float, 4> corners{};
  for (std::int64_t i = 0; i < 4; ++i) {
    corners[static_cast<std::size_t>(i)] = script::arg_float(static_array_element(vm, component, bounds, i));
  }
  return corners;
}

std::uint32_t gui_color(script::Vm& vm, ObjId object, script::NameText name, std::int64_t index) {
  return pack_property_color(vm, object, name,
                             static_array_element(vm, object, find_static_array(vm, object, name), index));
}

std::vector<std::string> gui_list_items(script::Vm& vm, ObjId list) {
  std::vector<std::string> items;
  const Value& elements = property_ref(vm, list, "Elements");
  if (!elements.is(ValueTag::Array)) return items;
  items.reserve(elements.as_array().size());
  for (const Value& element : elements.as_array()) {
    if (element.is(ValueTag::Struct) && element.member_count() > 0) {
      items.push_back(element.visit_member(0, [](const Value& first) { return script::arg_str(first); }));
    } else {
      // A placeholder keeps each text at the index of its element, so row numbers stay usable as
      // indices into "Elements".
      items.emplace_back();
    }
  }
  return items;
}

Value call_gui_delegate(script::Vm& vm, ObjId component, script::NameText name, std::span<Value> args) {
  // For the name OnClick this reads "__OnClick__Delegate".
  const Value& delegate = property_ref(vm, component, fmt::format("__{}__Delegate", name.text()));
  std::optional<ObjId> target = component;
  script::Name function;
  if (delegate.is(ValueTag::Delegate) && delegate.delegate_function() != script::kNoneName) {
    // A delegate that names a function but whose object no longer exists leaves no target, and the
    // call returns Empty. It does not fall back to the component's own function; that is kept for
    // a property that names no function.
    target = existing_object(vm, delegate.delegate_object());
    function = delegate.delegate_function();
  } else {
    function = vm.db.intern_name(name);
  }
  if (!target) return Value();
  const std::optional<script::EntryIndex> entry = script::find_object_function(vm, target, std::nullopt, function);
  if (!entry) return Value();
  script::NativeResult result = script::call_function(vm, *entry, target, args);
  if (result.ok()) return std::move(result).value();
  append_error_log(world_of(vm), fmt::format("GUI delegate {}: {}", name.text(), result.error().text()));
  return Value();
}

Value call_gui_delegate(script::Vm& vm, ObjId component, script::NameText name,
                        std::initializer_list<Value> args) {
  // The elements of an initializer list are const, while the call takes a span of mutable values,
  // so they are copied into a vector. Whatever the call writes into its arguments is dropped with
  // that vector.
  std::vector<Value> list(args);
  return call_gui_delegate(vm, component, name, std::span<Value>(list));
}

namespace {

std::int64_t style_entry(std::int32_t state) {
  // Only the low byte of the state counts, and it is then capped at the last entry: 2 stays 2, 7
  // becomes 4, 258 becomes 2, and -1 becomes 255 and then 4. The result is thus a valid entry
  // number for any input.
  return std::min<std::uint32_t>(static_cast<std::uint32_t>(state) & 0xFFu, kMaxStyleState);
}

bool is_style_number(const Value& v) {
  return v.is(ValueTag::Byte) || v.is(ValueTag::Int) || v.is(ValueTag::Bool) || v.is(ValueTag::Float);
}

// A style a template names may still be a package object that nothing has
// read: it is made live before its entries are read.
void make_style_live(script::Vm& vm, ObjId style) {
  (void)script::instantiate_object(vm.db, style, world_of(vm).actor_class);
}

void draw_style_image_with(script::Vm& vm, ObjId style, std::int32_t state, TileRect rect, bool slider) {
  // Has to come before the array reads below, which would otherwise look at an object whose values
  // may not be there yet.
  make_style_live(vm, style);
  const std::int64_t i = style_entry(state);
  const std::optional<ObjId> image = existing_object(vm, script::arg_object(get_static_array_element(vm, style, "Images", i)));
  const std::uint32_t color = gui_color(vm, style, "ImgColors", i);
  const Value render_style = get_static_array_element(vm, style, "RStyles", i);
  std::uint8_t render = script::arg_byte(render_style);
  // The type is tested as well as the value, so an entry of a non-number type gives way whatever
  // byte it reads as. Plain style images keep the value of "RStyles" even when it is 0.
  if (slider && (!is_style_number(render_style) || render == 0)) {
    render = script::arg_byte(get_static_array_element(vm, style, "ImgStyle", i));
  }
  push_whole_texture_tile(vm, image, rect, color, render);
}

// The left edge of a line `width` wide in the rectangle.
float aligned_left(std::uint8_t align, float x, float box_width, float width) {
  constexpr std::uint8_t kCentre = 1;
  constexpr std::uint8_t kRight = 2;
  // A line wider than the box gets a negative remainder. For x 100, a box of 50 and a line of 80,
  // centring starts at 85 and right alignment at 70, so the text overhangs the left edge. Unknown
  // values align left.
  switch (align) {
    case kRight: return x + box_width - width;
    case kCentre: return x + (box_width - width) / 2.0f;
    default: return x;
  }
}

// The right clip never cuts the measured text.
float caption_right(float x, float box_width, float width) {
  return x + (std::isnan(width) ? box_width : std::max(box_width, width));
}

}  // namespace

void draw_style_image(script::Vm& vm, ObjId style, std::int32_t state, TileRect rect) {
  draw_style_image_with(vm, style, state, rect, false);
}

void draw_slider_style_image(script::Vm& vm, ObjId style, std::int32_t state, TileRect rect) {
  draw_style_image_with(vm, style, state, rect, true);
}

void draw_style_text(script::Vm& vm, ObjId style, std::int32_t state, TileRect rect, std::uint8_t align,
                     std::string_view text, float canvas_width) {
  make_style_live(vm, style);
  const std::int64_t i = style_entry(state);
  std::optional<ObjId> font;
  // The "Fonts" entry has precedence. The name in "FontNames" is looked up in the controller's
  // stack when that entry is missing or gives no font for this width.
  if (const std::optional<ObjId> gui_font =
          existing_object(vm, script::arg_object(get_static_array_element(vm, style, "Fonts", i)))) {
    font = gui_font_for_resolution(vm, *gui_font, canvas_width);
  }
  if (!font) {
    font = gui_font_by_name(vm, script::arg_str(get_static_array_element(vm, style, "FontNames", i)), canvas_width);
  }
  if (!font) return;
  gui_draw_caption(vm, font, text, rect, align, gui_color(vm, style, "FontColors", i));
}

void gui_draw_caption(script::Vm& vm, std::optional<ObjId> font, std::string_view text, TileRect rect,
                      std::uint8_t align, std::uint32_t color) {
  const TextExtent size = gui_text_size(vm, font, text);
  const float line_height = size.height;
  // A text without a space cannot be broken, so it stays on one line and may overhang. A zero or
  // negative width also means one line, as no wrapping could fit it.
  if (size.width > rect.w && rect.w > 0.0f && text.find(' ') != std::string_view::npos) {
    const std::vector<std::string> lines = wrap_gui_text(vm, font, text, rect.w);
    const auto count = static_cast<float>(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // Each line is measured again because alignment and the right clip depend on its own width,
      // not on that of the whole text.
      const float width = gui_text_size(vm, font, lines[i]).width;
      // The lines are centred as one block, using the height measured for the unwrapped text. Two
      // lines of 16 in a rectangle 60 high start at 14 and 30 below its top; in one 20 high, the
      // first starts 6 above it.
      const float top = rect.y + (rect.h - count * line_height) / 2.0f + static_cast<float>(i) * line_height;
      gui_draw_text(vm, font, lines[i], aligned_left(align, rect.x, rect.w, width), top,
                    caption_right(rect.x, rect.w, width), color);
    }
    return;
  }
  gui_draw_text(vm, font, text, aligned_left(align, rect.x, rect.w, size.width), rect.y + (rect.h - line_height) / 2.0f,
                caption_right(rect.x, rect.w, size.width), color);
}

std::optional<ObjId> find_gui_font(script::Vm& vm, ObjId controller, std::string_view name) {
  // A copy: making a font live may load classes and grow the object table.
  const Value stack = get_property(vm, controller, "FontStack");
  if (!stack.is(ValueTag::Array)) return std::nullopt;
  for (const Value& element : stack.as_array()) {
    const std::optional<ObjId> font = existing_object(vm, script::arg_object(element));
    if (!font) continue;
    (void)script::instantiate_object(vm.db, *font, world_of(vm).actor_class);
    // The first match ends the search, so a later font with the same "KeyName" is not reached, nor
    // made live by this call.
    if (core::ascii_iequals(script::arg_str(property_ref(vm, *font, "KeyName")), name)) return font;
  }
  return std::nullopt;
}

std::optional<ObjId> gui_font_by_name(script::Vm& vm, std::string_view name, float canvas_width) {
  // The name is resolved in two steps, first to a GUIFont in the controller's stack and then to
  // its font object for the width. Either step may come up empty, and the caller then has no font
  // to draw with.
  const std::optional<ObjId> controller = world_of(vm).gui_controller;
  if (!controller) return std::nullopt;
  const std::optional<ObjId> gui_font = find_gui_font(vm, *controller, name);
  if (!gui_font) return std::nullopt;
  return gui_font_for_resolution(vm, *gui_font, canvas_width);
}

}  // namespace qv7::world
