#pragma once
// The bone origins of an actor's current pose: start points for particles
// (and for whatever else wants to know where an actor's bones are without
// their rotations).

#include <optional>
#include <vector>

#include "core/vec3.h"
#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The origin of every bone of the actor's current pose (actor_bone_matrices
// with no extra overrides), in bone order and in the mesh's bone space:
// neither the mesh placement nor the actor's transform is applied. The
// root is left out when there are two bones or more; a single bone's origin
// is the whole answer. None when the actor has no skeletal pose.
std::optional<std::vector<core::Vec3>> actor_bone_positions(script::Vm& vm, script::ObjId actor);

}  // namespace qv7::world
