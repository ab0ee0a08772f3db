#include "world/actors/touching.h"

namespace qv7::world {

void remove_actor_touching(script::Vm&, script::ObjId) {}

}  // namespace qv7::world
