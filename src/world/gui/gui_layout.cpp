/*
 * Computes component rectangles from script properties, for drawing and for script questions about
 * actual positions and sizes. A component's owner is looked up first: if it is a combo box, list
 * box or menu option that knows the component as one of its parts, the owner's rule decides and
 * the component's own Win properties are ignored. Otherwise those properties are scaled against
 * the canvas or the owner and, for a bound component, shifted by the owner's corner. Owner
 * rectangles come from stored bounds, so an owner has to be laid out and stored before its
 * children.
 */
#include "world/gui/gui_layout.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "script/native_args.h"
#include "script/vm.h"
#include "world/gui/gui_model.h"
#include "world/lib/class_query.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {
namespace {

using script::ObjId;

// Without a Canvas object the script's questions are answered for this size.
constexpr float kDefaultCanvasWidth = 640.0f;
constexpr float kDefaultCanvasHeight = 480.0f;

// The owner's stored rectangle: X1, Y1 and its width and height.
TileRect owner_rect(script::Vm& vm, ObjId owner) {
  // Bounds hold corners, not sizes: 100, 50, 300, 80 becomes a rectangle at 100, 50 that is 200
  // wide and 30 high.
  const std::array<float, 4> corners = stored_bounds(vm, owner);
  return {corners[0], corners[1], corners[2] - corners[0], corners[3] - corners[1]};
}

bool is_part(script::Vm& vm, ObjId owner, script::NameText part, ObjId component) {
  return gui_object(vm, owner, part) == component;
}

// The drop-down list under a combo box: one row per item, at least one and
// at most MaxVisibleItems, each as high as the box.
TileRect combo_list_rect(script::Vm& vm, ObjId combo, const TileRect& o) {
  std::size_t items = 0;
  if (const std::optional<ObjId> box = gui_object(vm, combo, "MyListBox")) {
    if (const std::optional<ObjId> list = gui_object(vm, *box, "List")) items = gui_list_items(vm, *list).size();
  }
  // With MaxVisibleItems 8, three items and a box 20 high, the list is 60 high and starts at the
  // box's lower edge. A limit of 0 or less counts as 1.
  const auto most = static_cast<std::size_t>(std::max(gui_int(vm, combo, "MaxVisibleItems"), 1));
  const std::size_t rows = std::max<std::size_t>(std::min(most, items), 1);
  return {o.x, o.y + o.h, o.w, o.h * static_cast<float>(rows)};
}

// The caption part's width of a menu option: a fraction of the width or
// pixels, kept within 0 and the width; 0 when either is NaN.
float caption_width(script::Vm& vm, ObjId option, float width) {
  const float q = gui_number(vm, option, "CaptionWidth");
  // For a width of 300, both 0.4 and 120 give 120. Negative values take the fraction branch too
  // and end at 0 through the clamp. NaN is sorted out before the clamp because min and max would
  // give a result that depends on argument order.
  const float v = q <= 1.0f ? q * width : q;
  if (std::isnan(v) || std::isnan(width)) return 0.0f;
  return std::max(std::min(v, width), 0.0f);
}

// Splits the option's rectangle into caption and component without a gap. At x 100, width 300 and
// caption width 120, the label starts at 100 and the component at 220 with width 180; flipped, the
// component starts at 100 and the label at 280.
TileRect menu_option_part(script::Vm& vm, ObjId option, ObjId component, bool label, const TileRect& o) {
  const float v = caption_width(vm, option, o.w);
  const bool flipped = gui_truth(vm, option, "bFlipped");
  if (label) return {flipped ? o.x + o.w - v : o.x, o.y, v, o.h};
  const float x = flipped ? o.x : o.x + v;
  const float w = o.w - v;
  if (!object_is_a(vm, component, gui_class::kCheckBoxButton)) return {x, o.y, w, o.h};
  // A check box is a square that fits the remaining width and the height, centred vertically: 180
  // by 24 gives a side of 24, while 10 by 24 gives a side of 10 placed 7 lower.
  const float side = std::isnan(o.h) ? w : std::min(w, o.h);
  return {x, o.y + (o.h - side) / 2.0f, side, side};
}

// The placement the owner imposes on one of its parts, if any.
std::optional<TileRect> fixed_placement(script::Vm& vm, ObjId component, ObjId owner, const TileRect& o) {
  if (object_is_a(vm, owner, gui_class::kComboBox)) {
    // The button is a square as wide as the box is high, and the edit field takes the rest: a box
    // of 200 by 20 gives 180 and 20. The clamp keeps the field's width from going negative in a
    // box higher than wide.
    if (is_part(vm, owner, "Edit", component)) return TileRect{o.x, o.y, std::max(o.w - o.h, 0.0f), o.h};
    if (is_part(vm, owner, "MyShowListBtn", component)) return TileRect{o.x + o.w - o.h, o.y, o.h, o.h};
    if (is_part(vm, owner, "MyListBox", component)) return combo_list_rect(vm, owner, o);
    return std::nullopt;
  }
  if (object_is_a(vm, owner, gui_class::kListBox)) {
    if (is_part(vm, owner, "List", component)) return TileRect{o.x, o.y, o.w, o.h};
    return std::nullopt;
  }
  if (object_is_a(vm, owner, gui_class::kMenuOption)) {
    const bool label = is_part(vm, owner, "MyLabel", component);
    if (label || is_part(vm, owner, "MyComponent", component)) {
      return menu_option_part(vm, owner, component, label, o);
    }
  }
  return std::nullopt;
}

}  // namespace

// On a reference of 800, 0.5 gives 400, -0.25 gives -200 and 1 gives the full 800, but 1.5 stays
// one and a half pixels.
float gui_scaled(float v, float r) { return std::fabs(v) <= 1.0f ? v * r : v; }

TileRect layout_component(script::Vm& vm, ObjId component, float canvas_width, float canvas_height) {
  std::optional<ObjId> owner = gui_object(vm, component, "MenuOwner");
  // A component that names itself as owner would be placed relative to its own old bounds, so it
  // is treated as having none.
  if (owner == component) owner.reset();
  TileRect o;
  if (owner) {
    o = owner_rect(vm, *owner);
    if (const std::optional<TileRect> fixed = fixed_placement(vm, component, *owner, o)) return *fixed;
  }
  const bool bound = gui_truth(vm, component, "bBoundToParent");
  const bool scale = gui_truth(vm, component, "bScaleToParent");
  const bool vendor = owner && object_is_a(vm, *owner, gui_class::kVendorPage);
  // Fractions of the owner with bScaleToParent, and for a component bound
  // to a vendor page; of the canvas otherwise.
  const bool of_owner = owner && (scale || (bound && vendor));
  const float rw = of_owner ? o.w : canvas_width;
  const float rh = of_owner ? o.h : canvas_height;
  // Binding moves the origin, scaling changes the reference. With an owner at x 100 and 200 wide
  // on a canvas of 800, a WinLeft of 0.5 gives 500 when only bound, 200 when bound and scaled, and
  // 100 when only scaled.
  const float ox = owner && bound ? o.x : 0.0f;
  const float oy = owner && bound ? o.y : 0.0f;
  return {ox + gui_scaled(gui_number(vm, component, "WinLeft"), rw),
          oy + gui_scaled(gui_number(vm, component, "WinTop"), rh),
          gui_scaled(gui_number(vm, component, "WinWidth"), rw),
          gui_scaled(gui_number(vm, component, "WinHeight"), rh)};
}

float component_actual_bounds(script::Vm& vm, std::optional<ObjId> component, GuiAxis axis, GuiExtent extent,
                              std::span<const script::Value> args) {
  if (!component) return 0.0f;
  float canvas_width = kDefaultCanvasWidth;
  float canvas_height = kDefaultCanvasHeight;
  if (const std::optional<ObjId> canvas = world_of(vm).canvas) {
    // At least one pixel, so that fractions never scale against a zero or negative canvas.
    canvas_width = static_cast<float>(std::max(gui_int(vm, *canvas, "SizeX"), 1));
    canvas_height = static_cast<float>(std::max(gui_int(vm, *canvas, "SizeY"), 1));
  }
  const TileRect rect = layout_component(vm, *component, canvas_width, canvas_height);
  const bool horizontal = axis == GuiAxis::Horizontal;
  const float reference = horizontal ? canvas_width : canvas_height;
  const float position = horizontal ? rect.x : rect.y;
  const float size = horizontal ? rect.w : rect.h;
  if (!script::arg_given(args, 0)) return extent == GuiExtent::Position ? position : size;
  const float proposed = script::float_arg(args, 0);
  if (extent == GuiExtent::Size) return gui_scaled(proposed, reference);
  const float own = gui_number(vm, *component, horizontal ? script::NameText("WinLeft") : script::NameText("WinTop"));
  // Takes the component's own offset out of its position and puts the proposed one in, which keeps
  // the owner's share. Bound to an owner at x 100 on a canvas of 800, a component with WinLeft 0.5
  // lies at 500; a proposed 0.25 gives 500 - 400 + 200 = 300.
  return position - gui_scaled(own, reference) + gui_scaled(proposed, reference);
}

}  // namespace qv7::world
