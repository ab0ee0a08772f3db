#pragma once
// The walking step of a pawn on the ground (physics mode 1): it speeds up
// toward its Acceleration or brakes by its volume's friction, moves in
// substeps against the collision world, steps over low obstacles and slides
// along slopes, keeps to the floor and takes the floor's actor as its Base,
// stops at or falls off ledges, and keeps the step offset that smooths its
// mesh over stairs. Needs an attached World.

#include <cstdint>

#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The braking integration advances in pieces of this many seconds, and
// never more than this many of them: a script's time dilation can make a
// step arbitrarily long, and a piece that no longer shortens the time left
// would loop forever.
inline constexpr float kBrakingPiece = 0.03f;
inline constexpr std::uint32_t kMaxBrakingPieces = 4096;

// How far below a walking pawn its floor is searched.
inline constexpr float kWalkFloorProbe = 26.0f;

// Walks the pawn for `seconds`. A pawn without a controller is held still;
// an idle pawn does the full step only once in 32 frames.
void phys_walking(script::Vm& vm, script::ObjId pawn, float seconds);

// The remaining time's next substep: all of it up to 0.05 s, otherwise half
// of it but at most 0.05 s (so 0.08 s goes as two halves).
float movement_substep(float remaining);
inline constexpr int kMaxMovementSubsteps = 8;

}  // namespace qv7::world
