/*
 * Setup creates the viewport and the InteractionMaster, links them with the player controller, and
 * lets script events add the console and GUI controller named in the configuration. The two ids
 * kept in the World then carry everything later: frame calls go to the master, menus to the GUI
 * controller, and both do nothing while their id is unset.
 */
#include "world/lib/interaction.h"

#include <optional>
#include <string>

#include "script/objects.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {

using script::ObjId;
using script::Value;
using script::Vm;

namespace {

// A result read as an object: none unless it is an Object naming one.
std::optional<ObjId> interaction_result_object(const Value& result) {
  return result.is(script::ValueTag::Object) ? result.as_object() : std::nullopt;
}

std::optional<std::string> engine_setting(Vm& vm, std::string_view key) {
  // The text is copied out of the configuration, so the setting stays valid while script events
  // run.
  const std::optional<std::string_view> text =
      core::config_get(world_of(vm).config, "Engine.Engine", key);
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

// An object of the first class of the two that exists, named after it.
std::optional<ObjId> new_object_of_class(Vm& vm, std::string_view class_name) {
  const std::optional<script::EntryIndex> cls = vm.db.find_class_by_name(class_name);
  if (!cls) return std::nullopt;
  return script::new_object(vm.db, *cls, vm.db.intern_name(class_name));
}

void call_interaction_master(Vm& vm, script::NameText event, Value argument) {
  const std::optional<ObjId> master = world_of(vm).interaction_master;
  // The event's result is dropped; nothing here depends on it.
  if (master) (void)call_event(vm, *master, event, {std::move(argument)});
}

}  // namespace

void init_interaction_master(Vm& vm, ObjId player_controller) {
  std::optional<ObjId> viewport = new_object_of_class(vm, "Viewport");
  if (!viewport) viewport = new_object_of_class(vm, "Player");
  if (!viewport) return;
  // The viewport already exists at this point, but without a master it is left unlinked and the
  // World unchanged.
  const std::optional<ObjId> master = new_object_of_class(vm, "InteractionMaster");
  if (!master) return;

  // The links are made before the first event, so that script code run by AddInteraction can
  // already follow them between viewport, master and controller.
  set_property(vm, *viewport, "Actor", Value::of_object(player_controller));
  set_property(vm, *viewport, "InteractionMaster", Value::of_object(master));
  set_property(vm, player_controller, "Player", Value::of_object(viewport));

  const std::optional<std::string> console_class = engine_setting(vm, "Console");
  const std::optional<std::string> gui_class = engine_setting(vm, "GUIController");

  if (console_class) {
    const std::optional<ObjId> console = interaction_result_object(call_event(
        vm, *master, "AddInteraction", {Value::of_str(*console_class), Value::none_object()}));
    // Written even when AddInteraction gave no object, in which case both properties become none.
    set_property(vm, *master, "Console", Value::of_object(console));
    set_property(vm, *viewport, "Console", Value::of_object(console));
  }
  std::optional<ObjId> gui;
  if (gui_class) {
    // Unlike the console, the GUI controller is added with the viewport as its second argument.
    gui = interaction_result_object(call_event(
        vm, *master, "AddInteraction", {Value::of_str(*gui_class), Value::of_object(viewport)}));
    set_property(vm, *viewport, "GUIController", Value::of_object(gui));
    // Sent only after the viewport's GUIController is set, so the handler can find itself through
    // the viewport.
    if (gui) (void)call_event(vm, *gui, "InitializeController");
  }

  // Until these two lines run, an open_menu call made from one of the events above finds no GUI
  // controller and answers false.
  World& world = world_of(vm);
  world.interaction_master = master;
  world.gui_controller = gui;
}

void interaction_pre_render(Vm& vm, ObjId canvas) {
  call_interaction_master(vm, "Process_PreRender", Value::of_object(canvas));
}

void interaction_post_render(Vm& vm, ObjId canvas) {
  call_interaction_master(vm, "Process_PostRender", Value::of_object(canvas));
}

void interaction_tick(Vm& vm, float seconds) {
  call_interaction_master(vm, "Process_Tick", Value::of_float(seconds));
}

bool open_menu(Vm& vm, std::string_view menu_class) {
  const std::optional<ObjId> gui = world_of(vm).gui_controller;
  if (!gui) return false;
  return script::arg_bool(
      call_event(vm, *gui, "OpenMenu",
                 {Value::of_str(std::string(menu_class)), Value::of_str(""), Value::of_str("")}));
}

}  // namespace qv7::world
