#pragma once
// The particle systems' per-tick step and the upkeep of their actors.

#include <vector>

#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Advances every emitter actor's particle simulation by `seconds`. Not
// built yet: no particle moves.
void tick_emitters(script::Vm& vm, float seconds);

// The emitter actors to destroy this frame, by ObjId ascending, after
// refreshing the world's emitter bookkeeping. Not built yet: none.
std::vector<script::ObjId> refresh_emitter_actors(script::Vm& vm);

}  // namespace qv7::world
