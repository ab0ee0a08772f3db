#pragma once
// One physics step of an actor: the step of its physics mode, the
// bookkeeping that belongs to no mode (an optional step trace, the end of a
// climb onto a ledge and its glide), and for the modes 1 to 6 the turn
// toward the desired rotation afterwards.

#include <cstdint>

#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

struct CollisionNameIds;

// The Physics byte values the engine code acts on.
inline constexpr std::uint8_t kPhysNone = 0;
inline constexpr std::uint8_t kPhysWalking = 1;
inline constexpr std::uint8_t kPhysFalling = 2;
inline constexpr std::uint8_t kPhysSwimming = 3;
inline constexpr std::uint8_t kPhysFlying = 4;
inline constexpr std::uint8_t kPhysRotating = 5;
inline constexpr std::uint8_t kPhysProjectile = 6;
inline constexpr std::uint8_t kPhysInterpolating = 7;
inline constexpr std::uint8_t kPhysMovingBrush = 8;
inline constexpr std::uint8_t kPhysTrailer = 10;

// The actor's Physics property read as a byte value.
std::uint8_t physics_mode(script::Vm& vm, script::ObjId actor);

// Moves the actor by its physics mode for `seconds`. Called by the tick
// only, so the World must be attached; an id outside the object table is a
// broken invariant.
void dispatch_physics(script::Vm& vm, script::ObjId actor, float seconds);
// The same with the collision slots at hand (collision_name_ids), for the
// tick's loop, which resolves them once.
void dispatch_physics(script::Vm& vm, script::ObjId actor, float seconds, const CollisionNameIds& ids);

// The turn of a pawn after its step: toward its controller's desired
// rotation for the player's pawn (only when the controller's
// bRotateToDesired is set), toward its own otherwise; pitch levels out
// while walking or falling and roll snaps to 0 unless bRollToDesired.
void pawn_rotation(script::Vm& vm, script::ObjId pawn, float seconds);

}  // namespace qv7::world
