#pragma once
// AI sight: on one tick in five, every controller that handles SeePlayer
// looks for the player's pawn through its own pawn's eyes.

#include <span>

#include "core/vec3.h"
#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The frame's sight pass: each controller (not the player's) whose pawn sees
// the player's living, visible pawn receives SeePlayer(that pawn). Runs only
// on frames that are multiples of 5. QV7_SEE_DEBUG reports why the pass
// stopped early and each state mask it tested.
void see_player_pass(script::Vm& vm);

// Whether the viewer pawn sees at least one of the points: within its
// SightRadius (and at least 1 unit) from its eye, inside its horizontal view
// cone, and with no level or actor-owned geometry on the line.
bool can_see(script::Vm& vm, std::span<const core::Vec3> points, script::ObjId viewer);

}  // namespace qv7::world
