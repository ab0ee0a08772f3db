/*
 * Connects script calls on GUI objects to the layout, font and drawing helpers, and turns control
 * templates into live objects. The natives are mostly thin: they check for a World where they need
 * one, resolve the object called on, unpack the arguments by position and hand over to a helper.
 * InitializeControls does the most work, copying templates through instantiate_gui_control and
 * then storing the finished list on the component. Script reaches the functions by the names in
 * one table, which register_gui_natives enters into the Vm.
 */
#include "world/gui/gui_natives.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/text.h"
#include "script/native_args.h"
#include "script/native_registry.h"
#include "script/objects.h"
#include "script/vm.h"
#include "world/fonts/truetype_fonts.h"
#include "world/gui/gui_fonts.h"
#include "world/gui/gui_layout.h"
#include "world/gui/gui_model.h"
#include "world/level/level_load.h"
#include "world/lib/native_stubs.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/natives/save_slot_natives.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;

// GetFont's width, and DrawText's canvas width without a Canvas object.
constexpr float kDefaultGuiWidth = 800.0f;
// GetCurrentRes never answers less than this, and this without a Canvas.
constexpr std::int32_t kMinResWidth = 640;
constexpr std::int32_t kMinResHeight = 480;
constexpr std::int32_t kNoCanvasResWidth = 800;
constexpr std::int32_t kNoCanvasResHeight = 600;

std::optional<ObjId> object_value(script::Vm& vm, const Value& value) {
  return existing_object(vm, script::arg_object(value));
}

// The KeyName search of a stack of styles, as they are (not made live).
std::optional<ObjId> find_by_key_name(script::Vm& vm, ObjId controller, script::NameText stack_name,
                                      std::string_view name) {
  const Value& stack = property_ref(vm, controller, stack_name);
  // A property that holds something other than an array counts as an empty stack.
  if (!stack.is(script::ValueTag::Array)) return std::nullopt;
  for (const Value& element : stack.as_array()) {
    const std::optional<ObjId> entry = object_value(vm, element);
    if (entry && core::ascii_iequals(script::arg_str(property_ref(vm, *entry, "KeyName")), name)) return entry;
  }
  return std::nullopt;
}

// Shared body of the four Actual natives, which differ only in axis and extent. A missing
// component is not answered here but passed on as none to component_actual_bounds, together with
// the arguments that may hold a proposed value.
script::NativeResult actual_bounds(script::Vm& vm, std::optional<ObjId> self, std::span<Value> args, GuiAxis axis,
                                   GuiExtent extent) {
  QV7_TRY_VOID(require_world(vm));
  return Value::of_float(component_actual_bounds(vm, existing_object(vm, self), axis, extent, args));
}

// Draw and DrawText share their first six arguments, so both take the rectangle from positions 2
// to 5. Draw(Canvas, 1, 10, 20, 100, 30) gives left 10, top 20, width 100 and height 30.
TileRect style_rect(std::span<const Value> args) {
  constexpr std::size_t kLeft = 2;
  return {script::float_arg(args, kLeft), script::float_arg(args, kLeft + 1), script::float_arg(args, kLeft + 2),
          script::float_arg(args, kLeft + 3)};
}

// The size has to follow the list. One entry too many does not compile, but a size left too large
// adds a blank entry at the end, which would be registered like the others.
constexpr std::array<script::NativeEntry, 21> kGuiNatives = {{
    {"GUIMultiComponent.InitializeControls", &native_gui_initialize_controls},
    {"GUIController.GetStyle", &native_gui_get_style},
    {"GUIController.GetMenuFont", &native_gui_get_menu_font},
    {"GUIFont.GetFont", &native_gui_get_font},
    {"GUIComponent.ActualLeft", &native_gui_actual_left},
    {"GUIComponent.ActualTop", &native_gui_actual_top},
    {"GUIComponent.ActualWidth", &native_gui_actual_width},
    {"GUIComponent.ActualHeight", &native_gui_actual_height},
    {"GUIStyles.Draw", &native_gui_style_draw},
    {"GUIStyles.DrawText", &native_gui_style_draw_text},
    {"GUIController.GetCurrentRes", &native_gui_get_current_res},
    {"GUIController.GetMainMenuClass", &native_gui_get_main_menu_class},
    {"GUIController.ResetKeyboard", &native_return_none},
    {"GUIController.MouseEmulation", &native_return_none},
    {"GUIController.GetMapList", &native_return_none},
    {"GUIComponent.SetTimer", &native_return_none},
    {"GUIComponent.KillTimer", &native_return_none},
    {"Actor.SaveGameExists", &native_save_game_exists},
    {"Object.ZRDeleteSaveGame", &native_delete_save_game},
    {"Object.GetLanguage", &native_gui_get_language},
    {"Object.NeedQNFFont", &native_gui_need_qnf_font},
}};

}  // namespace

std::optional<ObjId> instantiate_gui_control(script::Vm& vm, ObjId control_template, ObjId owner) {
  // This has to come first: the live values copied below can be read only once the template itself
  // has been made live.
  if (!script::instantiate_object(vm.db, control_template, world_of(vm).actor_class)) return std::nullopt;
  const script::ScriptObject& source = vm.db.objects.at(control_template);
  if (!source.class_entry || source.live_values() == nullptr) return std::nullopt;
  // Name, class and values are copied out because push_prepared_object adds to the same object
  // store, after which the reference to the template may no longer hold. The copy also keeps the
  // delegate changes below out of the template, which other controls may still be made from.
  const script::Name name = source.name;
  const script::EntryIndex cls = *source.class_entry;
  std::vector<Value> values = *source.live_values();
  // Handlers the template named on package objects (itself, its page) run
  // on the owner; delegates inside structs and arrays are left alone.
  for (Value& value : values) {
    if (!value.is(script::ValueTag::Delegate)) continue;
    const std::optional<ObjId> target = existing_object(vm, value.delegate_object());
    // Only the object is replaced, the function name stays. A delegate that names package object P
    // and function F becomes owner and F, while one that already names a live object is kept.
    if (target && is_package_object(vm, *target)) value = Value::of_delegate(owner, value.delegate_function());
  }
  const ObjId made = script::push_prepared_object(vm.db.objects, name, cls, std::move(values));
  script::set_object_intrinsics(vm.db, made, owner);
  return made;
}

QV7_WORLD_NATIVE(native_gui_initialize_controls) {
  (void)args;
  QV7_TRY_VOID(require_world(vm));
  const std::optional<ObjId> component = existing_object(vm, self);
  if (!component) return Value();
  const std::optional<script::EntryIndex> cls = vm.db.objects.at(*component).class_entry;
  if (!cls) return Value();

  // Templates are replaced in place, so the order of the controls stays as it was. One that cannot
  // be made live remains in the list as it is.
  std::vector<ObjId> controls = gui_children(vm, *component);
  for (ObjId& control : controls) {
    // Objects from outside a package are kept, so a repeated call does not copy the controls that
    // are already live.
    if (!is_package_object(vm, control)) continue;
    if (const std::optional<ObjId> made = instantiate_gui_control(vm, control, *component)) control = *made;
  }
  // A copy: making templates live may load classes and move the records.
  const std::vector<script::PropertyRecord> records = vm.db.entry(*cls).properties;
  for (const script::PropertyRecord& record : records) {
    if ((record.property_flags & kGuiAutoControl) == 0) continue;
    const PropertySlot slot{true, record.slot};
    const std::optional<ObjId> held = object_value(vm, property_slot_ref(vm, *component, slot));
    if (!held) continue;
    ObjId owned = *held;
    if (is_package_object(vm, owned)) {
      const std::optional<ObjId> made = instantiate_gui_control(vm, owned, *component);
      // Unlike a listed template, one that fails here is left out of Controls, and the property
      // goes on naming it.
      if (!made) continue;
      owned = *made;
      // The property must name the same live copy as Controls. Otherwise script that uses the
      // property would change the template and not the control on the page.
      set_property_slot(vm, *component, slot, Value::of_object(owned));
    }
    // When the call is repeated, the property already holds the live copy that the first run
    // listed; this search keeps it from being added again.
    if (std::find(controls.begin(), controls.end(), owned) == controls.end()) controls.push_back(owned);
  }
  std::vector<Value> elements;
  elements.reserve(controls.size());
  for (const ObjId control : controls) elements.push_back(Value::of_object(control));
  // The list is stored in one step after all copies are made, so Controls keeps its old contents
  // while templates are being made live.
  set_property(vm, *component, "Controls", Value::of_array(std::move(elements)));
  return Value();
}

QV7_WORLD_NATIVE(native_gui_get_style) {
  // No World is asked for here, because the search reads only the controller and its styles.
  const std::optional<ObjId> controller = existing_object(vm, self);
  if (!controller) return Value::none_object();
  const std::string name = script::arg_str(script::native_arg(args, 0));
  return Value::of_object(find_by_key_name(vm, *controller, "StyleStack", name));
}

QV7_WORLD_NATIVE(native_gui_get_menu_font) {
  QV7_TRY_VOID(require_world(vm));
  const std::optional<ObjId> controller = existing_object(vm, self);
  if (!controller) return Value::none_object();
  const std::string name = script::arg_str(script::native_arg(args, 0));
  return Value::of_object(find_gui_font(vm, *controller, name));
}

QV7_WORLD_NATIVE(native_gui_get_font) {
  QV7_TRY_VOID(require_world(vm));
  const std::optional<ObjId> gui_font = existing_object(vm, self);
  if (!gui_font) return Value::none_object();
  const Value& given = script::native_arg(args, 0);
  float width = kDefaultGuiWidth;
  if (!given.is(script::ValueTag::Empty)) {
    // A missing argument means the default width, but one of another kind means 0: the string
    // "1024" is not parsed and gives width 0.
    const bool number = given.is(script::ValueTag::Byte) || given.is(script::ValueTag::Int) ||
                        given.is(script::ValueTag::Float);
    width = number ? script::arg_float(given) : 0.0f;
  }
  return Value::of_object(gui_font_for_resolution(vm, *gui_font, width));
}

QV7_WORLD_NATIVE(native_gui_actual_left) {
  return actual_bounds(vm, self, args, GuiAxis::Horizontal, GuiExtent::Position);
}
QV7_WORLD_NATIVE(native_gui_actual_top) {
  return actual_bounds(vm, self, args, GuiAxis::Vertical, GuiExtent::Position);
}
QV7_WORLD_NATIVE(native_gui_actual_width) {
  return actual_bounds(vm, self, args, GuiAxis::Horizontal, GuiExtent::Size);
}
QV7_WORLD_NATIVE(native_gui_actual_height) {
  return actual_bounds(vm, self, args, GuiAxis::Vertical, GuiExtent::Size);
}

QV7_WORLD_NATIVE(native_gui_style_draw) {
  QV7_TRY_VOID(require_world(vm));
  const std::optional<ObjId> style = existing_object(vm, self);
  if (!style) return Value();
  // The Canvas in argument 0 is not read; argument 1 is the menu state.
  draw_style_image(vm, *style, script::int_arg(args, 1), style_rect(args));
  return Value();
}

QV7_WORLD_NATIVE(native_gui_style_draw_text) {
  QV7_TRY_VOID(require_world(vm));
  const std::optional<ObjId> style = existing_object(vm, self);
  if (!style) return Value();
  constexpr std::size_t kAlign = 6;
  constexpr std::size_t kText = 7;
  float canvas_width = kDefaultGuiWidth;
  // The width comes from the World's canvas and not from the Canvas argument, which is ignored
  // here too.
  if (const std::optional<ObjId> canvas = world_of(vm).canvas) {
    canvas_width = static_cast<float>(gui_int(vm, *canvas, "SizeX"));
  }
  const std::string text = script::arg_str(script::native_arg(args, kText));
  draw_style_text(vm, *style, script::int_arg(args, 1), style_rect(args), script::byte_arg(args, kAlign), text,
                  canvas_width);
  return Value();
}

QV7_WORLD_NATIVE(native_gui_get_current_res) {
  (void)self, (void)args;
  QV7_TRY(World * world, checked_world(vm));
  std::int32_t width = kNoCanvasResWidth;
  std::int32_t height = kNoCanvasResHeight;
  if (const std::optional<ObjId> canvas = world->canvas) {
    // Each side is raised on its own, so the ratio may change: a canvas of 1024 by 400 answers
    // "1024x480".
    width = std::max(gui_int(vm, *canvas, "SizeX"), kMinResWidth);
    height = std::max(gui_int(vm, *canvas, "SizeY"), kMinResHeight);
  }
  return Value::of_str(fmt::format("{}x{}", width, height));
}

QV7_WORLD_NATIVE(native_gui_get_main_menu_class) {
  (void)vm, (void)self, (void)args;
  // A constant answer, so it works without a World.
  return Value::of_str(std::string(kFrontendMenuClass));
}

QV7_WORLD_NATIVE(native_gui_get_language) {
  (void)self, (void)args;
  QV7_TRY(World * world, checked_world(vm));
  return Value::of_str(world->config.language);
}

QV7_WORLD_NATIVE(native_gui_need_qnf_font) {
  (void)self, (void)args;
  QV7_TRY_VOID(require_world(vm));
  return Value::of_bool(language_is_rus(vm));
}

// The span points at a constant that lives as long as the program, so a caller may keep it.
std::span<const script::NativeEntry> gui_native_table() { return kGuiNatives; }

void register_gui_natives(script::Vm& vm) {
  for (const script::NativeEntry& entry : gui_native_table()) script::register_native(vm, entry.name, entry.fn);
}

}  // namespace qv7::world
