#pragma once
// The cast scenario's one-time set-up: the target among the actors of the
// plan's class, and a spot on the ground in front of it, with a clear way
// to it, where the player's pawn is put facing it. The search's traces go
// through one function value, so a test can answer them.

#include <ostream>

#include "core/vec3.h"
#include "run/cast_plan.h"
#include "run/climb_scan.h"
#include "run/level_steps.h"
#include "script/ids.h"
#include "world/collision/collision_world.h"

namespace qv7::script {
class Vm;
}

namespace qv7::run {

// Presence: a target that is not yet vulnerable to projectiles gets a
// Trigger event from the pawn once it is chosen.
inline constexpr std::string_view kCastActivateSwitch = "QV7_CAST_ACTIVATE";

// A trace that only level geometry blocks, with an extent (zero for a
// line): the one the climb scenario's searches take.
using CastTrace = ClimbTrace;

// Fills the plan's target, target_state, target_location, caster and
// actors_before, stands the pawn on the spot facing the target and prints
// what it chose. Exit code 3 when there is no target, 4 when no probe
// found ground; the lines are printed first.
LevelExitCode choose_cast_spot(script::Vm& vm, CastTestPlan& plan, script::ObjId controller, script::ObjId pawn,
                               std::ostream& out, const CastTrace& trace);

}  // namespace qv7::run
