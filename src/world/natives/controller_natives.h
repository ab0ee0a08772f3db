#pragma once
// The Controller natives for routes, reachability and latent movement. Each
// answers its neutral value (Object None, Bool false or Empty) without a
// calling object, and fails the script call with "no world loaded" without a
// World.

#include "world/natives/native_support.h"

namespace qv7::world {

// FindPathToward(goal actor): the node to move toward next, or None.
QV7_WORLD_NATIVE(native_find_path_toward);
// FindPathTo(goal point): the same for a point; never answered directly.
QV7_WORLD_NATIVE(native_find_path_to);
// actorReachable(actor) / pointReachable(point): whether the pawn sees a
// clear line there.
QV7_WORLD_NATIVE(native_actor_reachable);
QV7_WORLD_NATIVE(native_point_reachable);
// MoveTo(destination, view focus, walk) and MoveToward(target, view focus,
// _, _, walk): latent moves of the pawn.
QV7_WORLD_NATIVE(native_move_to);
QV7_WORLD_NATIVE(native_move_toward);
// WaitForLanding(): waits until the pawn is not falling (at least until
// the next controller step).
QV7_WORLD_NATIVE(native_wait_for_landing);
// FinishRotation(): waits until the pawn faces its desired yaw, unless it
// already does.
QV7_WORLD_NATIVE(native_finish_rotation);
// StopMovement(): drops the running move and the pawn's acceleration. A
// latent move's wait stays set.
QV7_WORLD_NATIVE(native_stop_movement);

// Registers the nine under their Controller names; run after the world
// natives.
void register_controller_natives(script::Vm& vm);

}  // namespace qv7::world
