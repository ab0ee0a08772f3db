#include "world/save/save_flow.h"

#include <string>

#include "script/value_readers.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/save/console_executor.h"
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
  (void)write_save_game(vm, slot);
  // With a World attached the executor cannot fail; its answer goes nowhere.
  if (!command.empty()) (void)execute_console_command(vm, command);
}

}  // namespace qv7::world
