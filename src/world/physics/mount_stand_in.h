#pragma once
// Stand-in until wall mounting is built: no wall is ever climbed.

#include "script/ids.h"
#include "world/collision/collision_world.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

inline bool try_mount_ledge(script::Vm&, ObjId, const TraceHit&) { return false; }

}  // namespace qv7::world
