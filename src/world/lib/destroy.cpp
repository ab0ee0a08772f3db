#include "world/lib/destroy.h"

#include <algorithm>

#include "script/value_readers.h"
#include "script/vm.h"
#include "world/actors/touching.h"
#include "world/anim/anim_tick.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {

bool destroy_actor(script::Vm& vm, script::ObjId actor) {
  if (vm.db.objects.at(actor).destroyed) return true;
  if (world_of(vm).destroying.contains(actor)) return true;
  if (script::arg_bool(property_ref(vm, actor, "bStatic"))) return false;
  if (script::arg_bool(property_ref(vm, actor, "bNoDelete"))) return false;

  // Marked apart from the destroyed flag, so that the level still sees the
  // actor live during Destroyed while a handler that destroys it again
  // finds the work under way instead of recursing.
  world_of(vm).destroying.insert(actor);
  (void)call_event(vm, actor, "Destroyed");
  remove_actor_touching(vm, actor);

  World& world = world_of(vm);
  world.destroying.erase(actor);
  vm.db.objects.at(actor).destroyed = true;
  world.collision.disabled_owners.insert(actor);
  std::erase(world.actors, actor);
  world.timers.erase(actor);
  vm.latent_waits.erase(actor);
  release_destroyed_actor_waits(vm, actor);
  world.destroyed_unreleased.push_back(actor);
  return true;
}

void release_destroyed_actors(script::Vm& vm) {
  World& world = world_of(vm);
  for (const script::ObjId actor : world.destroyed_unreleased) {
    script::ScriptObject& record = vm.db.objects.at(actor);
    if (record.destroyed && record.is_live()) record.set_values(std::vector<script::Value>{});
  }
  world.destroyed_unreleased.clear();
  world.destroyed_unreleased.shrink_to_fit();
}

}  // namespace qv7::world
