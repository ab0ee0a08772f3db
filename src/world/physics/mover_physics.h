#pragma once
// Keyframed movers (doors, lifts, platforms): each step glides the mover
// from the pose its move started at toward one key, pushes what is in its
// way, lets the script veto a move against what stays there, carries its
// riders and keeps its collision model at its pose. Needs an attached World.

#include <cstdint>

#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// One call runs at most this many sub-steps (keys passed); time still left
// after them is dropped, as it is after a sub-step that makes no progress.
inline constexpr int kMaxMoverSubsteps = 16;

// With the shortest rotation, a turn smaller than this is not made before
// the key is reached.
inline constexpr std::int32_t kMinShortestTurn = 10;

// One member of the rotation `progress` of the way from `old_member` to
// `base_member` + `key_member`: the turn taken as a signed 16-bit angle
// (and dropped under kMinShortestTurn) when `shortest`, the result
// truncated and saturated.
std::int32_t interpolate_rotation_axis(std::int32_t old_member, std::int32_t base_member, std::int32_t key_member,
                                       float progress, bool shortest);

// The mover's step of `seconds`; nothing while it is not interpolating.
void phys_mover(script::Vm& vm, script::ObjId mover, float seconds);

}  // namespace qv7::world
