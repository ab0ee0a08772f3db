#include "world/particles/emitter_tick.h"

namespace qv7::world {

void tick_emitters(script::Vm&, float) {}

std::vector<script::ObjId> refresh_emitter_actors(script::Vm&) { return {}; }

}  // namespace qv7::world
