#pragma once
// The player's movement modes a debugging switch picks: walking (the
// game's own), flying, and flying through everything (ghost).

#include <cstdint>
#include <string_view>

namespace qv7::script {
class Vm;
}

namespace qv7::run {

enum class MoveMode : std::uint8_t { Walk, Fly, Ghost };

// "Walk", "Fly", "Ghost".
std::string_view move_mode_name(MoveMode mode);

// Puts the player's pawn into the mode: its four collision flags (all off
// for a ghost), and for Walk the air speed saved by the first switch to
// flying, falling physics, its Falling event and the controller's
// "PlayerWalking" state; for Fly and Ghost the air speed 900 (the walking
// one saved first, once), no velocity, flying physics and the controller's
// "PlayerFlying" state. False, with nothing changed, without a player
// controller whose Pawn names an object. Needs a loaded level.
bool set_movement_mode(script::Vm& vm, MoveMode mode);

}  // namespace qv7::run
