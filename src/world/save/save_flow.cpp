/*
 * Carries out the script's queued save and finishes a level load that names a slot. The save half
 * takes the request off the player controller, writes the slot, stores the outcome in the World
 * and then runs the queued command. The load half applies the slot and sets the loaded mark before
 * it calls PostLoadGame, so handlers meet the restored level.
 */
#include "world/save/save_flow.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "script/value_readers.h"
#include "script/vm.h"
#include "script/vm_access.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/save/console_executor.h"
#include "world/save/save_loader.h"
#include "world/save/save_slots.h"
#include "world/save/save_writer.h"

namespace qv7::world {

void process_save_queue(script::Vm& vm) {
  const std::optional<script::ObjId> controller = world_of(vm).player_controller;
  if (!controller) return;
  if (!script::arg_bool(get_property(vm, *controller, "bQueuedToSaveGame"))) return;
  set_property(vm, *controller, "bQueuedToSaveGame", script::Value::of_bool(false));
  const script::Value queued = get_property(vm, *controller, "AdditionalSaveGameCommand");
  const std::string command = script::arg_str(queued);
  set_property(vm, *controller, "AdditionalSaveGameCommand", script::Value::of_str(""));
  const std::int32_t slot = script::arg_int(get_property(vm, *controller, "iSaveSlotID"));
  SaveResult saved = write_save_game(vm, slot);
  // A successful save resets the field, so it tells only of the latest queued save.
  world_of(vm).queued_save_failure =
      saved ? std::nullopt : std::optional<SaveError>(std::move(saved).error());
  // With a World attached the executor cannot fail; its answer goes nowhere.
  if (!command.empty()) (void)execute_console_command(vm, command);
}

void handle_post_load_game(script::Vm& vm, std::int32_t slot) {
  const std::optional<SaveGame> save = read_save_game(vm, slot);
  if (!save) {
    script::push_script_log_uncapped(vm, fmt::format("load: slot {} cannot be read", slot));
    return;
  }
  apply_loaded_save(vm, *save);
  world_of(vm).loaded_from_save = true;
  // A copy, so the loop stays valid if a handler changes the World's list; actors added meanwhile
  // get no event.
  const std::vector<script::ObjId> actors = world_of(vm).actors;
  for (const script::ObjId actor : actors) {
    // Looked up at each turn, because an earlier handler may have destroyed this actor.
    if (vm.db.objects.at(actor).destroyed) continue;
    (void)call_event(vm, actor, "PostLoadGame", {script::Value::of_bool(true)});
  }
}

}  // namespace qv7::world
