/*
 * Grows the walk kit's class declarations, first on Actor and Pawn and then on Mover, and builds
 * them into a world. No physics runs here and no field is given a value; a test sets those on the
 * built world. The order in which Mover's properties are added matters, since the fields behind
 * the key arrays act as markers.
 */
#include "support/world_kit/movers_kit.h"

namespace qv7::testing {

using T = PropertyType;

ActorKit movers_kit_parts() {
  ActorKit parts = walk_kit_parts();
  WorldKit& kit = parts.kit;
  const ObjRef actor = kit.actor;
  for (const char* rotator : {"DesiredRotation", "RotationRate"}) {
    kit.add_property(actor, kit_field(rotator, T::Struct, kit.rotator));
  }
  for (const char* flag : {"bRotateToDesired", "bRollToDesired", "bHardAttach", "bTrailerSameRotation",
                           "bTrailerPrePivot", "bTrailerAllowRotation"}) {
    kit.add_property(actor, kit_field(flag, T::Bool));
  }
  for (const char* number : {"AirSpeed", "Mass", "EnemyTurnSpeed"}) {
    kit.add_property(actor, kit_field(number, T::Float));
  }
  kit.add_event(actor, "EncroachedBy", {param("Other", T::Object, actor)});
  kit.add_function(actor, {.name = "FinishInterpolation", .flags = func_flag::kNative});
  for (const char* state : {"Mounting", "Idle"}) kit.add_state(parts.pawn, {.name = state});

  // Mover is looked up, not added, so the walk kit has to have declared it by now.
  const ObjRef mover = kit.class_ref("Mover");
  kit.add_property(mover, kit_field("bUseShortestRotation", T::Bool));
  kit.add_property(mover, kit_field("PhysAlpha", T::Float));
  kit.add_property(mover, kit_field("PhysRate", T::Float));
  kit.add_property(mover, kit_field("MoverGlideType", T::Byte));
  kit.add_property(mover, kit_field("KeyNum", T::Byte));
  for (const char* vector : {"OldPos", "BasePos"}) kit.add_property(mover, kit_field(vector, T::Struct, kit.vector));
  for (const char* rotator : {"OldRot", "BaseRot"}) {
    kit.add_property(mover, kit_field(rotator, T::Struct, kit.rotator));
  }
  PropertySpec key_pos = kit_field("KeyPos", T::Struct, kit.vector);
  // kit_field describes a single value; array_dim makes it a fixed array of 8 keys, with indexes 0
  // to 7.
  key_pos.array_dim = kMoverKeys;
  kit.add_property(mover, key_pos);
  // Has to stay directly behind KeyPos: it is what a read of key 8, one past the end, is meant to
  // meet. AfterKeyRot does the same for KeyRot.
  kit.add_property(mover, kit_field("AfterKeyPos", T::Struct, kit.vector));
  PropertySpec key_rot = kit_field("KeyRot", T::Struct, kit.rotator);
  key_rot.array_dim = kMoverKeys;
  kit.add_property(mover, key_rot);
  kit.add_property(mover, kit_field("AfterKeyRot", T::Struct, kit.rotator));
  kit.add_event(mover, "KeyFrameReached");
  kit.add_event(mover, "EncroachingOn", {param("Other", T::Object, actor)}, ret(T::Bool));
  return parts;
}

KitWorld movers_kit() { return build_natives_world(movers_kit_parts()); }

}  // namespace qv7::testing
