/*
 * Builds a world whose controllers can be told to move, by stacking the AI parts on the walk kit
 * and adding movement fields and native declarations. Declaring and registering are separate
 * steps. move_kit_parts declares the script side, a caller may then add classes of its own, and
 * build_move_world builds the world and binds the controller natives to its Vm.
 */
#include "support/world_kit/move_kit.h"

#include <optional>
#include <vector>

#include "support/script_library.h"
#include "world/natives/controller_natives.h"

namespace qv7::testing {

using T = PropertyType;

ActorKit move_kit_parts() {
  ActorKit parts = walk_kit_parts();
  add_ai_parts(parts);
  // A reference into parts, so all that is added through it is in the kit that is returned.
  WorldKit& kit = parts.kit;
  const ObjRef controller = parts.controller;
  kit.add_property(controller, kit_field("MoveTarget", T::Object, kit.actor));
  kit.add_property(controller, kit_field("Destination", T::Struct, kit.vector));
  kit.add_property(controller, kit_field("bMoveToSuccess", T::Bool));
  kit.add_event(parts.pawn, "SetWalking", {param("bNewIsWalking", T::Bool)});

  const PropertySpec actor = param("Target", T::Object, kit.actor);
  const PropertySpec point = param("Point", T::Struct, kit.vector);
  // An empty optional marks a native that returns no value.
  const std::optional<PropertySpec> nothing;
  const std::vector<NativeDecl> natives = {
      {"FindPathToward", 0, 0, {actor}, ret(T::Object, kit.actor)},
      {"FindPathTo", 0, 0, {point}, ret(T::Object, kit.actor)},
      {"actorReachable", 0, 0, {actor}, ret(T::Bool)},
      {"pointReachable", 0, 0, {point}, ret(T::Bool)},
      {"MoveTo", 0, 0, {point, param("ViewFocus", T::Object, kit.actor), param("bShouldWalk", T::Bool)}, nothing},
      {"MoveToward", 0, 0,
       {actor, param("ViewFocus", T::Object, kit.actor), param("DestinationOffset", T::Float),
        param("MinDistance", T::Float), param("bShouldWalk", T::Bool)},
       nothing},
      {"WaitForLanding", 0, 0, {}, nothing},
      {"FinishRotation", 0, 0, {}, nothing},
      {"StopMovement", 0, 0, {}, nothing},
  };
  for (const NativeDecl& native : natives) add_native(kit.engine, controller, native);
  return parts;
}

KitWorld build_move_world(const ActorKit& parts) {
  KitWorld w = build_natives_world(parts);
  // Comes after the build because it needs the Vm of a finished world, where build_natives_world
  // has already registered the world natives.
  world::register_controller_natives(w.vm());
  return w;
}

KitWorld move_kit() { return build_move_world(move_kit_parts()); }

}  // namespace qv7::testing
