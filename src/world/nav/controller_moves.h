#pragma once
// A controller's latent waits and the turning of its pawn, advanced once
// per tick.

#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Completes the controller's "rotation" wait once its pawn faces its desired
// yaw, and its "landing" wait once it has no pawn or the pawn is not falling.
// Latent moves toward a destination are not built yet: nothing moves.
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
