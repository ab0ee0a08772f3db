#include "world/physics/physics_dispatch.h"

namespace qv7::world {

void dispatch_physics(script::Vm&, script::ObjId, float) {}

}  // namespace qv7::world
