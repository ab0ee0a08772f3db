/*
 * Turns pointer movement and button changes into menu states, delegate calls and list selections
 * on script objects. A move settles which object the controller's ActiveControl names; a button
 * event does no hit test of its own and acts on that object, so it depends on the move before it.
 * Open drop-down lists are asked for a target ahead of the page, and a press closes those it did
 * not land in. MenuState links the steps: a press sets it, a move reads it to decide on capture,
 * and a release reads it to decide whether a click took place.
 */
#include "world/gui/gui_mouse.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "core/numeric.h"
#include "script/call.h"
#include "script/state.h"
#include "script/vm.h"
#include "world/gui/gui_draw.h"
#include "world/gui/gui_model.h"
#include "world/lib/class_query.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/natives/native_support.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;

// Open drop-down lists are searched this deep below the page.
constexpr std::uint32_t kMaxComboDepth = 12;
// At most this many owners are walked up to a combo box.
constexpr int kMaxOwnerWalk = 3;

// Half-open: the left and top edges are in, the right and bottom ones out;
// a NaN coordinate lies nowhere.
bool point_in(script::Vm& vm, ObjId component, float x, float y) {
  const std::array<float, 4> b = stored_bounds(vm, component);
  return b[0] <= x && x < b[2] && b[1] <= y && y < b[3];
}

std::optional<ObjId> hit_test(script::Vm& vm, ObjId component, float x, float y, std::uint32_t depth) {
  // An invisible component ends the search for its whole subtree, even for children that are
  // visible themselves.
  if (depth > kMaxGuiDepth || !gui_visible(vm, component)) return std::nullopt;
  // Among equal weights the earlier child.
  for (const ObjId child : gui_children_by_weight(vm, component, WeightOrder::HeaviestFirst)) {
    if (const std::optional<ObjId> hit = hit_test(vm, child, x, y, depth + 1)) return hit;
  }
  // A leaf that declares Controls (an empty array) is hit like any other;
  // a container that takes no input only passes hits on.
  if (point_in(vm, component, x, y) && gui_truth(vm, component, "bAcceptsInput")) return component;
  // Without a hit here the caller goes on to its next sibling, so a component that takes no input
  // lets the pointer through to what lies behind it.
  return std::nullopt;
}

void set_menu_state(script::Vm& vm, ObjId component, std::uint8_t state) {
  set_property(vm, component, "MenuState", Value::of_byte(state));
}

// The open drop-down list under the pointer, tested by its bounds alone
// before anything on the page; else the page's hit.
std::optional<ObjId> pointer_target(script::Vm& vm, ObjId page, float x, float y) {
  std::vector<ObjId> open;
  collect_open_combos(vm, page, open, 0);
  // The lists come in the order of the search, not by weight, so where two open lists overlap the
  // first one collected wins.
  for (const ObjId combo : open) {
    const std::optional<ObjId> box = gui_object(vm, combo, "MyListBox");
    // Only the inner List is tested here. A point on another part of the list box falls through to
    // the page's ordinary hit test.
    const std::optional<ObjId> list = box ? gui_object(vm, *box, "List") : std::nullopt;
    if (list && point_in(vm, *list, x, y)) return list;
  }
  return gui_hit_test(vm, page, x, y);
}

// The row under the pointer becomes the list's selection.
void select_clicked_row(script::Vm& vm, ObjId controller, ObjId list) {
  const std::size_t items = gui_list_items(vm, list).size();
  if (items == 0) return;
  const std::size_t rows = list_visible_rows(vm, list, items);
  const std::array<float, 4> bounds = stored_bounds(vm, list);
  const float top = bounds[1];
  const float bottom = bounds[3];
  // With bounds from 100 to 200 and 5 visible rows a row is 20 pixels high, and a pointer at 165
  // gives floor(65 / 20) = row 3. The minimum of one pixel keeps the division below from dividing
  // by zero in a list without height.
  const float row_height = std::max((bottom - top) / static_cast<float>(rows), 1.0f);
  const float mouse_y = gui_number(vm, controller, "MouseY");
  // Above the list (or NaN) is row 0.
  const std::uint32_t row = core::float_to_u32_saturating(std::floor((mouse_y - top) / row_height));
  const std::size_t clamped = std::min<std::size_t>(row, rows - 1);
  const auto first = static_cast<std::size_t>(std::max(gui_int(vm, list, "Top"), 0));
  // Top is the item shown in row 0, so with Top 10 row 3 means item 13. With only 12 items that is
  // cut to 11, the last one.
  const std::size_t index = std::min(items - 1, first + clamped);
  // Index is stored before OnChange runs, so the handler reads the new selection. OnChange also
  // runs when the same row is chosen again.
  set_property(vm, list, "Index", Value::of_int(static_cast<std::int32_t>(
                                      std::min<std::size_t>(index, static_cast<std::size_t>(core::kIntMax)))));
  (void)call_gui_delegate(vm, list, "OnChange", {Value::of_object(list)});
}

void press(script::Vm& vm, std::optional<ObjId> active) {
  // The open combo boxes are gathered before any is hidden, because HideListBox is script and may
  // change the tree being searched. The one that owns the pressed control stays open, so that the
  // release can still choose a row in it.
  if (const std::optional<ObjId> page = top_menu_page(vm)) {
    std::vector<ObjId> open;
    collect_open_combos(vm, *page, open, 0);
    for (const ObjId combo : open) {
      if (!active || owning_combo_box(vm, *active) != combo) hide_list_box(vm, combo);
    }
  }
  // Leaving only now lets a press on empty space close the open lists.
  if (!active) return;
  // Set before the delegates run, so that they find the control already pressed.
  set_menu_state(vm, *active, kMenuStatePressed);
  (void)call_gui_delegate(vm, *active, "OnMousePressed", {Value::of_object(active), Value::of_bool(false)});
  // A slider takes the press point at once.
  if (object_is_a(vm, *active, gui_class::kSlider)) {
    (void)call_gui_delegate(vm, *active, "OnCapturedMouseMove", {Value::of_float(0.0f), Value::of_float(0.0f)});
  }
}

void release(script::Vm& vm, ObjId controller, ObjId active) {
  // Read before the hover state overwrites it. If the button went down on one control and the
  // pointer then moved to another, the second one is in hover state: it gets OnMouseRelease but
  // neither a selection nor OnClick.
  const std::uint8_t was = gui_byte(vm, active, "MenuState");
  set_menu_state(vm, active, kMenuStateHover);
  (void)call_gui_delegate(vm, active, "OnMouseRelease", {Value::of_object(active)});
  if (was != kMenuStatePressed) return;
  const bool list = object_is_a(vm, active, gui_class::kList);
  // The row is selected before OnClick, so the handler sees the new Index; the drop-down list
  // closes only after the handler has run.
  if (list) select_clicked_row(vm, controller, active);
  (void)call_gui_delegate(vm, active, "OnClick", {Value::of_object(active)});
  // Choosing an item of a drop-down list closes it.
  if (list) {
    if (const std::optional<ObjId> combo = owning_combo_box(vm, active)) hide_list_box(vm, *combo);
  }
}

}  // namespace

std::optional<ObjId> gui_hit_test(script::Vm& vm, ObjId component, float x, float y) {
  return hit_test(vm, component, x, y, 0);
}

std::optional<ObjId> top_menu_page(script::Vm& vm) {
  const std::optional<ObjId> controller = world_of(vm).gui_controller;
  if (!controller) return std::nullopt;
  const Value& stack = property_ref(vm, *controller, "MenuStack");
  if (!stack.is(script::ValueTag::Array) || stack.as_array().empty()) return std::nullopt;
  return existing_object(vm, script::arg_object(stack.as_array().back()));
}

void collect_open_combos(script::Vm& vm, ObjId component, std::vector<ObjId>& open, std::uint32_t depth) {
  if (depth > kMaxComboDepth || !gui_visible(vm, component)) return;
  if (object_is_a(vm, component, gui_class::kComboBox)) {
    // The visibility of the list box is what marks a combo box as open. Its children are searched
    // in either case.
    const std::optional<ObjId> box = gui_object(vm, component, "MyListBox");
    if (box && gui_visible(vm, *box)) open.push_back(component);
  }
  for (const ObjId child : gui_children(vm, component)) collect_open_combos(vm, child, open, depth + 1);
}

std::optional<ObjId> owning_combo_box(script::Vm& vm, ObjId component) {
  if (object_is_a(vm, component, gui_class::kComboBox)) return component;
  ObjId from = component;
  for (int walked = 0; walked < kMaxOwnerWalk; ++walked) {
    const std::optional<ObjId> owner = gui_object(vm, from, "MenuOwner");
    // A component that names itself as owner ends the walk here; longer cycles end with the step
    // limit.
    if (!owner || *owner == from) return std::nullopt;
    if (object_is_a(vm, *owner, gui_class::kComboBox)) return owner;
    from = *owner;
  }
  return std::nullopt;
}

void hide_list_box(script::Vm& vm, ObjId combo_box) {
  constexpr std::string_view kHideListBox = "HideListBox";
  const std::optional<script::EntryIndex> function =
      script::find_object_function(vm, combo_box, std::nullopt, vm.db.intern_name(kHideListBox));
  if (!function) return;
  const script::NativeResult result = script::call_function(vm, *function, combo_box, {});
  // The error is logged and not returned, so a press still hides the other lists and reaches its
  // control.
  if (!result.ok()) append_error_log(world_of(vm), fmt::format("GUI {}: {}", kHideListBox, result.error().text()));
}

void gui_mouse_move(script::Vm& vm, float x, float y) {
  const std::optional<ObjId> controller = world_of(vm).gui_controller;
  if (!controller) return;
  // The old position is read before it is overwritten because a captured move reports the
  // difference: from 100 to 107 it passes 7.
  const float old_x = gui_number(vm, *controller, "MouseX");
  const float old_y = gui_number(vm, *controller, "MouseY");
  set_property(vm, *controller, "MouseX", Value::of_float(x));
  set_property(vm, *controller, "MouseY", Value::of_float(y));
  const std::optional<ObjId> page = top_menu_page(vm);
  if (!page) return;
  const std::optional<ObjId> active = gui_object(vm, *controller, "ActiveControl");
  // A pressed control that captures the mouse takes the movement, and
  // nothing else changes meanwhile.
  if (active && gui_byte(vm, *active, "MenuState") == kMenuStatePressed && gui_truth(vm, *active, "bCaptureMouse")) {
    (void)call_gui_delegate(vm, *active, "OnCapturedMouseMove", {Value::of_float(x - old_x), Value::of_float(y - old_y)});
    return;
  }
  const std::optional<ObjId> target = pointer_target(vm, *page, x, y);
  if (active) {
    // Staying on the same control must change nothing. Otherwise a small movement would turn a
    // pressed control back to hover, and its release would no longer count as a click.
    if (target == active) return;
    // A pressed control the pointer leaves stays pressed.
    if (gui_byte(vm, *active, "MenuState") != kMenuStatePressed) set_menu_state(vm, *active, kMenuStateIdle);
  } else if (!target) {
    return;
  }
  if (target) set_menu_state(vm, *target, kMenuStateHover);
  // Without a target this clears ActiveControl, so a following press reaches no control.
  set_property(vm, *controller, "ActiveControl", Value::of_object(target));
}

void gui_mouse_button(script::Vm& vm, bool pressed) {
  const std::optional<ObjId> controller = world_of(vm).gui_controller;
  if (!controller) return;
  const std::optional<ObjId> active = gui_object(vm, *controller, "ActiveControl");
  // A press is passed on even without an active control, since it may have lists to close; a
  // release then has nothing to do.
  if (pressed) {
    press(vm, active);
  } else if (active) {
    release(vm, *controller, *active);
  }
}

}  // namespace qv7::world
