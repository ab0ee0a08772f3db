#pragma once
// A controller's latent movement and turning, advanced once per tick.

#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// One step of the controller's latent move toward its destination. Not
// built yet: nothing moves.
void tick_controller_move(script::Vm& vm, script::ObjId controller, float seconds);

// Turns the controlled pawn toward its focus and completes the rotation
// wait. Not built yet: nothing turns.
void tick_controller_rotation(script::Vm& vm, script::ObjId controller);

}  // namespace qv7::world
