#pragma once
// The animation steps of the tick: each actor's channels and notifies, the
// pawns' movement animations, and the attached actors' placement.

#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Advances the actor's animation channels by `seconds` and fires notifies
// and AnimEnd. Not built yet: no channel advances.
void process_anim_notifies(script::Vm& vm, script::ObjId actor, float seconds);

// Chooses the movement animations of pawns. Not built yet: does nothing.
void update_pawn_movement_anims(script::Vm& vm, float seconds);

// Moves attached actors with their base or bone. Not built yet: does nothing.
void update_attachments(script::Vm& vm);

}  // namespace qv7::world
