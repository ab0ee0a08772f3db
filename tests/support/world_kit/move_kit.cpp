#include "support/world_kit/move_kit.h"

#include "support/script_library.h"
#include "world/natives/controller_natives.h"

namespace qv7::testing {

using T = PropertyType;

ActorKit move_kit_parts() {
  ActorKit parts = walk_kit_parts();
  add_ai_parts(parts);
  WorldKit& kit = parts.kit;
  const ObjRef controller = parts.controller;
  kit.add_property(controller, kit_field("MoveTarget", T::Object, kit.actor));
  kit.add_property(controller, kit_field("Destination", T::Struct, kit.vector));
  kit.add_property(controller, kit_field("bMoveToSuccess", T::Bool));
  kit.add_event(parts.pawn, "SetWalking", {param("bNewIsWalking", T::Bool)});

  const PropertySpec actor = param("Target", T::Object, kit.actor);
  const PropertySpec point = param("Point", T::Struct, kit.vector);
  const std::vector<NativeDecl> natives = {
      {.name = "FindPathToward", .params = {actor}, .return_type = ret(T::Object, kit.actor)},
      {.name = "FindPathTo", .params = {point}, .return_type = ret(T::Object, kit.actor)},
      {.name = "actorReachable", .params = {actor}, .return_type = ret(T::Bool)},
      {.name = "pointReachable", .params = {point}, .return_type = ret(T::Bool)},
      {.name = "MoveTo",
       .params = {point, param("ViewFocus", T::Object, kit.actor), param("bShouldWalk", T::Bool)}},
      {.name = "MoveToward",
       .params = {actor, param("ViewFocus", T::Object, kit.actor), param("DestinationOffset", T::Float),
                  param("MinDistance", T::Float), param("bShouldWalk", T::Bool)}},
      {.name = "WaitForLanding"},
      {.name = "FinishRotation"},
      {.name = "StopMovement"},
  };
  for (const NativeDecl& native : natives) add_native(kit.engine, controller, native);
  return parts;
}

KitWorld build_move_world(const ActorKit& parts) {
  KitWorld w = build_natives_world(parts);
  world::register_controller_natives(w.vm());
  return w;
}

KitWorld move_kit() { return build_move_world(move_kit_parts()); }

}  // namespace qv7::testing
