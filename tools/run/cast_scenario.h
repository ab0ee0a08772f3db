#pragma once
// The cast scenario's step of every tick, before the world's own tick:
// it waits for the player to have control, chooses the target and the
// caster's spot, then on a schedule of relative ticks aims at the target,
// has the wand choose the spell, presses and releases the fire key,
// reports the spells, the cursor and the target, and at the report tick
// prints the result and ends the run. Every switch is read when its step
// runs.

#include <cstdint>
#include <ostream>
#include <string_view>

#include "run/cast_plan.h"
#include "run/cast_spot.h"
#include "run/level_steps.h"

namespace qv7::script {
class Vm;
}

namespace qv7::run {

inline constexpr std::string_view kPathOfSwitch = "QV7_PATH_OF";
inline constexpr std::string_view kCastSpawnTestSwitch = "QV7_CAST_SPAWNTEST";
inline constexpr std::string_view kCastWaitSwitch = "QV7_CAST_WAIT";
inline constexpr std::string_view kCastEverySwitch = "QV7_CAST_EVERY";
inline constexpr std::string_view kCastPropsSwitch = "QV7_CAST_PROPS";
inline constexpr std::string_view kCastGestureSwitch = "QV7_CAST_GESTURE";
inline constexpr std::string_view kCastDirectSwitch = "QV7_CAST_DIRECT";
inline constexpr std::string_view kCastThenSwitch = "QV7_CAST_THEN";
inline constexpr std::string_view kCastHoldSwitch = "QV7_CAST_HOLD";
inline constexpr std::string_view kCastTapSwitch = "QV7_CAST_TAP";
inline constexpr std::string_view kCastTapHoldSwitch = "QV7_CAST_TAPHOLD";
inline constexpr std::string_view kCastStatesSwitch = "QV7_CAST_STATES";
inline constexpr std::string_view kCastDropSwitch = "QV7_CAST_DROP";

// At most this many ticks are spent waiting for the target's
// vulnerableToClass before the schedule goes on regardless.
inline constexpr std::uint32_t kCastMaxWaitTicks = 2400;

// One tick t of the scenario; its lines go to `out`. An exit code ends the
// run: 0 after the result, 3 without a target, 4 without a spot, 5 without
// a flame trigger.
LevelExitCode cast_test_tick(script::Vm& vm, CastTestPlan& plan, std::uint32_t tick, std::ostream& out,
                             const CastTrace& trace);

}  // namespace qv7::run
