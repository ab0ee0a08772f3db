#include "world/gui/gui_mouse.h"

#include "script/vm.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/natives/native_support.h"

namespace qv7::world {

using script::ObjId;
using script::Value;

std::optional<ObjId> top_menu_page(script::Vm& vm) {
  const std::optional<ObjId> controller = world_of(vm).gui_controller;
  if (!controller) return std::nullopt;
  const Value& stack = property_ref(vm, *controller, "MenuStack");
  if (!stack.is(script::ValueTag::Array) || stack.as_array().empty()) return std::nullopt;
  return existing_object(vm, script::arg_object(stack.as_array().back()));
}

// Not built yet: pointer moves reach the GUI controls.
void gui_mouse_move(script::Vm& vm, float x, float y) { (void)world_of(vm), (void)x, (void)y; }

// Not built yet: clicks reach the GUI controls.
void gui_mouse_button(script::Vm& vm, bool pressed) { (void)world_of(vm), (void)pressed; }

}  // namespace qv7::world
