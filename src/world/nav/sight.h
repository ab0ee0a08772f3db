#pragma once
// AI sight: once per tick, controlled pawns look for the player's pawn.

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The frame's sight pass: pawns with a controller test the player's pawn
// and receive SeePlayer. Not built yet: it sees nothing.
void see_player_pass(script::Vm& vm);

}  // namespace qv7::world
