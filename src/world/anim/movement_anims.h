#pragma once
// Pawn locomotion animations, chosen by the engine for every pawn with
// bPhysicsAnimUpdate (update_pawn_movement_anims in anim_tick.h): channels
// 2 and 3 turn on the spot (TurnRightAnim with rising yaw, TurnLeftAnim
// with falling yaw), channels 4 to 7 move (MovementAnims 0 to 3: along the
// facing direction, against it, along the side axis, against it), blended
// by weight; ChangeAnimation, PlayJump, PlayFalling and
// PlayLandingAnimation tell the pawn's script when its posture or physics
// changes. Channels 0 and 1 are the script's own.

#include <cstdint>
#include <vector>

#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The Name of each element of the actor's MovementAnims from `start` up to
// (not including) `end`: 0 ("None") for an element that is missing or not
// a Name.
std::vector<script::Name> collect_movement_anims(script::Vm& vm, script::ObjId actor, std::uint32_t start,
                                                 std::uint32_t end);

}  // namespace qv7::world
