#pragma once
// One physics step of an actor in its physics mode.

#include <cstdint>

#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The Physics byte values the engine code acts on.
inline constexpr std::uint8_t kPhysWalking = 1;
inline constexpr std::uint8_t kPhysFalling = 2;

// The actor's Physics property read as a byte value.
std::uint8_t physics_mode(script::Vm& vm, script::ObjId actor);

// Moves the actor by its physics mode for `seconds`. Only walking and
// falling move so far; every other mode leaves the actor where it is.
void dispatch_physics(script::Vm& vm, script::ObjId actor, float seconds);

}  // namespace qv7::world
