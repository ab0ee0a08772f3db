/*
 * Supplies a world with its native functions ready to call and a LevelInfo in place, and turns
 * what a native answers into text. The parts are declared first and then built, and the natives
 * and the LevelInfo go into the finished world. Tests call a native through call_shown, or pass a
 * result they already hold to show_result, and compare a string either way.
 */
#include "support/world_kit/natives_kit.h"

#include "world/lib/world.h"
#include "world/natives/world_natives.h"

namespace qv7::testing {

using T = PropertyType;

ActorKit natives_kit_parts() {
  ActorKit parts = actor_kit_parts();
  WorldKit& kit = parts.kit;
  for (const char* vector : {"Velocity", "Acceleration", "RelativeLocation", "DrawScale3D"}) {
    kit.add_property(kit.actor, kit_field(vector, T::Struct, kit.vector));
  }
  kit.add_property(kit.actor, kit_field("RelativeRotation", T::Struct, kit.rotator));
  kit.add_property(kit.actor, kit_field("DrawType", T::Byte));
  kit.add_property(kit.actor, kit_field("bOnlyAffectPawns", T::Bool));
  kit.add_property(kit.actor, kit_field("bInterpolating", T::Bool));
  // nextPawn, nextSpecialPawn and nextController each hold an object of their own class, and
  // LevelInfo gets a list field of the matching type for each below.
  kit.add_property(parts.pawn, kit_field("nextPawn", T::Object, parts.pawn));
  kit.add_property(parts.pawn, kit_field("nextSpecialPawn", T::Object, parts.pawn));
  kit.add_property(parts.controller, kit_field("nextController", T::Object, parts.controller));
  kit.add_property(parts.player_controller, kit_field("ViewTarget", T::Object, kit.actor));
  kit.add_property(parts.level_info, kit_field("PawnList", T::Object, parts.pawn));
  kit.add_property(parts.level_info, kit_field("SpecialPawnList", T::Object, parts.pawn));
  kit.add_property(parts.level_info, kit_field("ControllerList", T::Object, parts.controller));
  return parts;
}

KitWorld build_natives_world(const ActorKit& kit) {
  KitWorld w = kit.kit.build();
  world::register_world_natives(w.vm());
  w.world().level_info = w.add_actor("LevelInfo", "LevelInfo0");
  return w;
}

KitWorld natives_kit() { return build_natives_world(natives_kit_parts()); }

std::string call_shown(script::Vm& vm, script::NativeFn fn, std::optional<script::ObjId> self,
                       std::vector<script::Value> args) {
  return show_result(vm, fn(vm, self, args));
}

std::string show_result(script::Vm& vm, const script::NativeResult& result) {
  // ok() is tested first because a failed result carries an error in place of a value.
  return result.ok() ? show_value(vm, result.value()) : "error: " + result.error().text();
}

}  // namespace qv7::testing
