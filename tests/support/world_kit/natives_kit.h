#pragma once
// The actor kit grown with what the world natives read and write, a
// LevelInfo in the World, and the world natives registered:
//
//   KitWorld w = natives_kit();
//   ObjId a = w.add_actor("Thing", "A");
//   std::vector<Value> args{Value::of_float(2.0f), Value::of_bool(true)};
//   world::native_set_timer(w.vm(), a, args);
//
// Beyond the actor kit: Actor's Velocity, Acceleration, RelativeLocation,
// DrawScale3D (vectors), RelativeRotation (rotator), DrawType (byte),
// bOnlyAffectPawns, bInterpolating; Pawn's nextPawn and nextSpecialPawn,
// Controller's nextController, PlayerController's ViewTarget, and
// LevelInfo's PawnList, SpecialPawnList and ControllerList. The World's
// level_info is the LevelInfo "LevelInfo0", listed as an actor.

#include <optional>
#include <string>
#include <vector>

#include "script/native_fn.h"
#include "support/world_kit/actor_kit.h"

namespace qv7::testing {

// The kit with its declarations; a test may add more before building it
// with build_natives_world.
ActorKit natives_kit_parts();
KitWorld build_natives_world(const ActorKit& kit);
// The same, built.
KitWorld natives_kit();

// A native's answer as show_value writes it, or "error: " and the error's text.
std::string show_result(script::Vm& vm, const script::NativeResult& result);
// Calls the native for `self` with `args`; its answer as show_result writes it.
std::string call_shown(script::Vm& vm, script::NativeFn fn, std::optional<script::ObjId> self,
                       std::vector<script::Value> args = {});

}  // namespace qv7::testing
