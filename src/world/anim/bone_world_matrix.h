#pragma once
// Where one bone of an actor's current pose stands in the world.

#include <optional>
#include <string_view>

#include "core/mat4.h"
#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// W · placement · bone: the named bone's matrix (found ignoring letter case)
// of the actor's current pose, placed by its mesh's placement and then by
// `actor_transform` (actor_bone_transform's matrix). None when the actor
// has no pose or the mesh no bone of that name.
std::optional<core::Mat4> bone_world_matrix(script::Vm& vm, script::ObjId actor, std::string_view bone,
                                            const core::Mat4& actor_transform);

}  // namespace qv7::world
