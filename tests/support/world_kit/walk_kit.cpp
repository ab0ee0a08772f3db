/*
 * Takes the natives kit's parts and adds movement properties and events to its existing classes.
 * The result is still unbuilt, so a test can declare more before making a world from it.
 */
#include "support/world_kit/walk_kit.h"

namespace qv7::testing {

using T = PropertyType;

ActorKit walk_kit_parts() {
  ActorKit parts = natives_kit_parts();
  WorldKit& kit = parts.kit;
  const ObjRef actor = kit.actor;
  kit.add_property(actor, kit_field("ConstantAcceleration", T::Struct, kit.vector));
  kit.add_property(actor, kit_field("bBounce", T::Bool));
  // Vector and object parameters name their type by ref; Wall accepts an Actor.
  kit.add_event(actor, "HitWall", {param("HitNormal", T::Struct, kit.vector), param("Wall", T::Object, actor)});
  kit.add_event(actor, "Landed", {param("HitNormal", T::Struct, kit.vector)});

  for (const char* flag : {"bIsWalking", "bIsCrouched", "bCanJump", "bCanWalkOffLedges"}) {
    kit.add_property(parts.pawn, kit_field(flag, T::Bool));
  }
  for (const char* number : {"WalkingPct", "CrouchedPct", "AccelRate", "GroundSpeed", "DesiredSpeed", "AirControl",
                             "StepHeight", "StepWidth"}) {
    kit.add_property(parts.pawn, kit_field(number, T::Float));
  }
  // Registered under the class's name, so the owner must be a class the kit knows, or the program
  // stops.
  kit.add_event(parts.pawn, "Falling");

  kit.add_property(parts.controller, kit_field("MoveTimer", T::Float));
  kit.add_event(parts.controller, "MayFall");

  // The natives kit must already have declared PhysicsVolume, since class_ref stops the program on
  // an unknown name.
  const ObjRef volume = kit.class_ref("PhysicsVolume");
  kit.add_property(volume, kit_field("GroundFriction", T::Float));
  kit.add_property(volume, kit_field("Gravity", T::Struct, kit.vector));
  return parts;
}

}  // namespace qv7::testing
