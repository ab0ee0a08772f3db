#pragma once
// A walking pawn's answer to a blocked move: lift it by the step height,
// carry the rest of the move across and set it down again, retrying a wall
// met on the way with what is left of the move; a wall it cannot climb is
// reported to its script (HitWall) and slid along. Needs an attached World.

#include <cstdint>
#include <string_view>

#include "core/vec3.h"
#include "script/ids.h"
#include "world/collision/collision_world.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// How high a step-up lifts the pawn, and how far it sets it down again.
inline constexpr float kStepUpHeight = 26.0f;
// The deepest call that may still retry a wall with the rest of its move.
inline constexpr std::uint32_t kMaxStepUpDepth = 7;
// Any error reading it counts as absence; tested at each use.
inline constexpr std::string_view kHitLogFlagFile = "/sdcard/VorlakQV7/hit.flag";

// Tries to carry the pawn over the obstacle of `hit` with the remaining
// move `delta`; the walking step calls it with depth 0.
void step_up(script::Vm& vm, ObjId pawn, Vec3 delta, const TraceHit& hit, std::uint32_t depth);

// Sends the pawn's HitWall for a blocking hit, unless the wall is a pawn or
// the pawn is an AI pawn that is not accelerating.
void hit_wall(script::Vm& vm, ObjId pawn, const TraceHit& hit);

// The "blocked:" diagnostic line, once in 30 frames while switched on.
void hit_log(script::Vm& vm, ObjId actor, const TraceHit& hit);

// HitWall's arguments: the normal and the wall (unset for level geometry).
void send_hit_wall(script::Vm& vm, ObjId actor, Vec3 normal, const TraceHit& hit);

}  // namespace qv7::world
