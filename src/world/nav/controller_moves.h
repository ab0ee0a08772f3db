#pragma once
// A controller's latent moves and waits and the turning of its pawn,
// advanced once per tick.
//
//   start_move_to(vm, controller, destination, target, focus, walk);  // sets the "move" wait
//   tick_controller_move(vm, controller, seconds);   // steers; completes the wait on arrival
//   tick_controller_rotation(vm, controller);
//
// QV7_MOVE_DEBUG (read once, any value) reports each start and each move
// that runs out of time on standard error.

#include <optional>
#include <string_view>

#include "core/vec3.h"
#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Starts a move of the controller's pawn toward `destination` (a target
// actor's location when `target` is given) and makes the controller wait
// for it. The controller faces `focus`, else the target, else the
// destination. A given `walk` is passed to the pawn's SetWalking, and walking
// slows the pawn, so the time allowed grows with it. Without a pawn nothing
// happens and nothing waits.
void start_move_to(script::Vm& vm, script::ObjId controller, core::Vec3 destination,
                   std::optional<script::ObjId> target, std::optional<script::ObjId> focus,
                   std::optional<bool> walk);

// Completes the controller's "rotation" wait once its pawn faces its desired
// yaw, its "landing" wait once it has no pawn or the pawn is not falling, and
// advances its move: the pawn accelerates toward the destination (a target's
// current location) until it is within reach or the time runs out. The end
// of a move writes MoveTimer and bMoveToSuccess and completes the "move"
// wait, when that is still what the controller waits for.
// Suspends the controller's state code until the named wait ("move",
// "landing", "rotation") is completed.
void set_named_wait(script::Vm& vm, script::ObjId controller, std::string_view wait);

void tick_controller_move(script::Vm& vm, script::ObjId controller, float seconds);

// Points the controlled pawn's DesiredRotation at the controller's Focus
// actor, or else its FocalPoint (all zero: none), and copies the pawn's
// Rotation to the controller. A walking pawn gets pitch 0. The player's own
// controller is never turned here.
void tick_controller_rotation(script::Vm& vm, script::ObjId controller);

// Whether the pawn's yaw is within 2000 units of its desired yaw (true
// without a pawn).
bool rotation_reached(script::Vm& vm, script::ObjId controller);

}  // namespace qv7::world
