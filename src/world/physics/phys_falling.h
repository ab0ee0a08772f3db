#pragma once
// The falling step (physics mode 2, and the rest of a walking step that
// left a ledge): gravity, the actor's own acceleration as far as its air
// control allows, substeps that slide along what they meet, and on contact
// a landing, a bounce left to the script, a climb or a HitWall. Needs an
// attached World.

#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Gravity where the physics volume gives none (or none is known).
inline constexpr float kDefaultGravityZ = -950.0f;
// A fall never gets faster than this (Z velocity).
inline constexpr float kTerminalFallSpeed = -4000.0f;

void phys_falling(script::Vm& vm, script::ObjId actor, float seconds);

}  // namespace qv7::world
