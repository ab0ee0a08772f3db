#pragma once
// The cast scenario's flame variant, for levels where the player steers a
// fire-breathing dragon (the controller's ViewTarget): once the dragon is
// active it picks up the fire powerup, and when the player has controlled
// it for a while it is put in front of an actor the fire spell can burn
// and breathes at it; then the dragon, the flames in flight and the burnt
// actor's state changes are reported.

#include <cstdint>
#include <ostream>
#include <string_view>

#include "run/cast_plan.h"
#include "run/level_steps.h"
#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::run {

// The index of the burnable actor to breathe at; unset: no flame variant.
inline constexpr std::string_view kCastFlameSwitch = "QV7_CAST_FLAME";
// The side of that actor the dragon is put on, in quarter turns (default 0:
// on its negative x side, facing positive x).
inline constexpr std::string_view kCastFlameSideSwitch = "QV7_CAST_FLAME_SIDE";
// The dragon's distance from that actor (default 90).
inline constexpr std::string_view kCastFlameDistSwitch = "QV7_CAST_FLAME_DIST";

// One tick's flame step at relative tick r, with the player controller
// `pc`; exit code 5 when the chosen index is past the burnable actors.
LevelExitCode cast_flame_step(script::Vm& vm, CastTestPlan& plan, std::uint32_t r, script::ObjId pc,
                              std::ostream& out);

}  // namespace qv7::run
