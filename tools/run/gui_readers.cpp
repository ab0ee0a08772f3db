/*
 * Sends key events to the top menu page and turns the script GUI's control trees into indented
 * text lines. A key first passes vendor_escape, which may consume it, and otherwise reaches the
 * page's delegate. The text side goes from the menu stack to one SettingsWalk per page, which
 * appends to a single list of lines shared by the pages. Nearly everything is read through script
 * properties by name, so the strings here must match the names in the script classes.
 */
#include "run/gui_readers.h"

#include <array>
#include <set>
#include <string_view>

#include <fmt/format.h>

#include "core/debug_fmt.h"
#include "core/vec3_text.h"
#include "script/call.h"
#include "script/objects.h"
#include "script/state.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/gui/gui_model.h"
#include "world/gui/gui_mouse.h"
#include "world/lib/class_query.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::run {
namespace {

using script::ObjId;
using script::Value;

constexpr std::string_view kVendorButton = "btnNo";
constexpr std::string_view kVendorClick = "InternalOnClick";
constexpr std::string_view kKeyDelegate = "OnKeyEvent";

// Numbers joined as "[a, b, ...]" with `precision` decimals each.
template <std::size_t N>
std::string fixed_list(const std::array<float, N>& numbers, int precision) {
  std::string out = "[";
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) out += ", ";
    out += core::float_fixed(numbers[i], precision);
  }
  return out + "]";
}

// Escape on a trade page clicks its No button; false when the event is not
// that one.
bool vendor_escape(script::Vm& vm, ObjId page, std::uint8_t key, std::uint8_t action) {
  if (key != kEscapeKey || action != kKeyPress) return false;
  const std::optional<script::EntryIndex> vendor = vm.db.find_class_by_name(world::gui_class::kVendorPage);
  if (!vendor || !world::object_is_a(vm, page, vendor)) return false;
  const std::optional<ObjId> button = world::gui_object(vm, page, kVendorButton);
  if (!button) return false;
  const std::optional<script::Name> name = vm.db.find_name(kVendorClick);
  const std::optional<script::EntryIndex> function =
      name ? script::find_object_function(vm, page, std::nullopt, *name) : std::nullopt;
  if (function) {
    // The button is passed as the argument while the page is the object the function runs on, as
    // in a click on that button.
    std::array<Value, 1> args = {Value::of_object(*button)};
    const script::NativeResult result = script::call_function(vm, *function, page, args);
    if (!result.ok()) {
      world::append_error_log(world::world_of(vm), fmt::format("trade page Escape: {}", result.error().text()));
    }
  }
  return true;
}

// State of one walk: `listed` holds the controls already written, and the slider and combo classes
// are looked up once instead of at each control.
struct SettingsWalk {
  script::Vm& vm;
  std::vector<std::string>& lines;
  std::set<ObjId> listed;
  std::optional<script::EntryIndex> slider;
  std::optional<script::EntryIndex> combo;

  void slider_line(ObjId k, const std::string& indent) {
    const std::array<float, 3> values = {world::gui_number(vm, k, "MinValue"), world::gui_number(vm, k, "MaxValue"),
                                         world::gui_number(vm, k, "Value")};
    lines.push_back(fmt::format("{}  slider min/max/value={} ini={}", indent, fixed_list(values, 3),
                                world::gui_text(vm, k, "IniOption")));
  }

  // The index and items come from the list inside the list box, the text from the separate edit
  // control. Where a link is missing the index or text stays none, so the line still appears and
  // shows what was absent.
  void combo_line(ObjId k, const std::string& indent) {
    std::vector<std::string> items;
    std::optional<std::int32_t> index;
    if (const std::optional<ObjId> list_box = world::gui_object(vm, k, "MyListBox")) {
      if (const std::optional<ObjId> list = world::gui_object(vm, *list_box, "List")) {
        items = world::gui_list_items(vm, *list);
        index = world::gui_int(vm, *list, "Index");
      }
    }
    std::optional<std::string> text;
    if (const std::optional<ObjId> edit = world::gui_object(vm, k, "Edit")) text = world::gui_text(vm, *edit, "TextStr");
    lines.push_back(fmt::format("{}  combo index={} text={} items={}", indent, core::debug_string(index),
                                core::debug_string(text), core::debug_string(items)));
  }

  void walk(ObjId k, std::uint32_t depth) {
    // Depth 64 is still listed, 65 is not. The depth test comes first, so a control refused for
    // its depth is not marked as listed and can still appear if met again higher up. Marking
    // before the descent is what ends a cycle.
    if (depth > kMaxSettingsDepth || !listed.insert(k).second) return;
    // Depth 3 gives six blanks; the slider and combo lines add two more to sit under their
    // control.
    const std::string indent(2 * static_cast<std::size_t>(depth), ' ');
    const std::array<float, 4> win = {world::gui_number(vm, k, "WinLeft"), world::gui_number(vm, k, "WinTop"),
                                      world::gui_number(vm, k, "WinWidth"), world::gui_number(vm, k, "WinHeight")};
    std::array<float, 4> bounds{};
    for (std::size_t i = 0; i < bounds.size(); ++i) {
      bounds[i] = script::arg_float(world::get_static_array_element(vm, k, "Bounds", static_cast<std::int64_t>(i)));
    }
    const std::optional<script::EntryIndex> cls = vm.db.objects.at(k).class_entry;
    lines.push_back(fmt::format("{}{} ({}) vis={} bound={} win={} bounds={}", indent,
                                vm.db.name_text_or_bad(vm.db.objects.at(k).name),
                                cls ? script::class_entry_name(vm.db, *cls) : std::string(),
                                world::gui_truth(vm, k, "bVisible"), world::gui_truth(vm, k, "bBoundToParent"),
                                fixed_list(win, 3), fixed_list(bounds, 0)));
    if (world::object_is_a(vm, k, slider)) slider_line(k, indent);
    if (world::object_is_a(vm, k, combo)) combo_line(k, indent);
    for (const ObjId child : world::gui_children(vm, k)) walk(child, depth + 1);
  }
};

}  // namespace

bool gui_key_event(script::Vm& vm, std::uint8_t key, std::uint8_t action, float delta) {
  const std::optional<ObjId> page = world::top_menu_page(vm);
  if (!page) return false;
  // The trade page check must come before the delegate, or the page would receive the Escape as
  // well.
  if (vendor_escape(vm, *page, key, action)) return true;
  const Value answer = world::call_gui_delegate(
      vm, *page, kKeyDelegate, {Value::of_byte(key), Value::of_byte(action), Value::of_float(delta)});
  return script::arg_bool(answer);
}

// `depth` is the level of `component` itself, so a start above 0 indents the whole subtree and
// leaves fewer levels before the limit.
void gui_collect_settings(script::Vm& vm, ObjId component, std::uint32_t depth, std::vector<std::string>& lines) {
  SettingsWalk walk{vm, lines, {}, vm.db.find_class_by_name(world::gui_class::kSlider),
                    vm.db.find_class_by_name(world::gui_class::kComboBox)};
  walk.walk(component, depth);
}

std::vector<std::string> menu_stack_settings(script::Vm& vm) {
  std::vector<std::string> lines;
  const std::optional<ObjId> controller = world::world_of(vm).gui_controller;
  if (!controller) return lines;
  const Value stack = world::property_ref(vm, *controller, "MenuStack");
  if (!stack.is(script::ValueTag::Array)) return lines;
  for (const Value& element : stack.as_array()) {
    // Each page gets a walk with its own `listed` set, so a control shared by two pages appears
    // under both. Stack elements that hold no object are skipped.
    if (const std::optional<ObjId> page = script::arg_object(element)) gui_collect_settings(vm, *page, 0, lines);
  }
  return lines;
}

}  // namespace qv7::run
