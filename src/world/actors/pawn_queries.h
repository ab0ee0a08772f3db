#pragma once
// Questions the physics asks about an actor before it traces or steps.
// Each needs an attached World.

#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Whether the other actors' bBlockPlayers flags (rather than bBlockActors)
// stop this actor's traces: true for the player's pawn, unless it has taken
// the form of one of the game's two creature classes (HopletPawn,
// Embrixcast).
bool special_pawn_class(script::Vm& vm, script::ObjId actor);

// Whether the World's player controller has this actor as its Pawn.
bool is_player_pawn(script::Vm& vm, script::ObjId actor);

// Whether the actor's class is InterpolationManager or descends from it.
bool is_interpolation_manager(script::Vm& vm, script::ObjId actor);

}  // namespace qv7::world
