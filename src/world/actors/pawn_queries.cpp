/*
 * Answers yes-or-no questions about an actor from the World's player controller and the actor's
 * class.
 */
#include "world/actors/pawn_queries.h"

#include <optional>

#include "script/value_readers.h"
#include "world/lib/class_query.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {

bool is_player_pawn(script::Vm& vm, script::ObjId actor) {
  const std::optional<script::ObjId> controller = world_of(vm).player_controller;
  // Without a controller the answer is false, and a controller whose Pawn holds no object matches
  // no actor.
  return controller && script::arg_object(property_ref(vm, *controller, "Pawn")) == actor;
}

bool special_pawn_class(script::Vm& vm, script::ObjId actor) {
  return is_player_pawn(vm, actor) && !object_is_a(vm, actor, "HopletPawn") &&
         !object_is_a(vm, actor, "Embrixcast");
}

bool is_interpolation_manager(script::Vm& vm, script::ObjId actor) {
  return object_is_a(vm, actor, "InterpolationManager");
}

}  // namespace qv7::world
