#pragma once
// The bone origins of an actor's current pose, as start points for
// particles.

#include <optional>
#include <vector>

#include "core/vec3.h"
#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The origin of every bone of the actor's current pose in the mesh's bone
// space (neither the mesh placement nor the actor's transform applied),
// bone order, the root left out when there are two bones or more. None
// when the actor has no skeletal pose.
std::optional<std::vector<core::Vec3>> actor_bone_positions(script::Vm& vm, script::ObjId actor);

}  // namespace qv7::world
