/*
 * Reaches the World through the Vm's host slot in three forms, which differ in what an empty slot
 * means: a stopped program, a script error or null. Attaching and detaching move ownership of the
 * whole World.
 */
#include "world/lib/world_access.h"

#include "core/text.h"
#include "script/vm.h"
#include "world/lib/world.h"

namespace qv7::world {

World& world_of(script::Vm& vm) { return vm.host.get<World>(); }

script::SResult<World*> checked_world(script::Vm& vm) {
  if (World* world = vm.host.find<World>()) return world;
  return core::Err{script::ScriptError::runtime(std::string(kNoWorldLoaded))};
}

World* attached_world(script::Vm& vm) { return vm.host.find<World>(); }

void attach_world(script::Vm& vm, std::unique_ptr<World> world) { vm.host.store(std::move(world)); }

std::unique_ptr<World> detach_world(script::Vm& vm) { return vm.host.take<World>(); }

void append_error_log(World& world, std::string line) {
  // Tested before the cut, so a full log costs no text work.
  if (world.error_log.size() >= kErrorLogCap) return;
  // A script error may quote a script's text (a name made from one).
  core::cut_log_line(line);
  world.error_log.push_back(std::move(line));
}

}  // namespace qv7::world
