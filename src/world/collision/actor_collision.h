#pragma once
// Two small links between an actor's properties and collision: bringing the
// collision world's per-owner tables in line with one actor at once, and the
// vertical half size of a static-mesh actor's mesh as placed.

#include <optional>

#include "script/ids.h"
#include "script/script_error.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The baked sync's rule for one actor: its block flags are stored, and its
// geometry blocks traces only while it is alive, collides and blocks
// something. Fails with "no world loaded" when no World is attached.
script::SResult<void> sync_actor_collision(script::Vm& vm, script::ObjId actor);

// Half the world-space height of the actor's scaled, turned mesh box; none
// unless the actor is a StaticMeshActor whose StaticMesh decodes as a mesh.
// DrawScale3D is taken as read here, all zero included.
std::optional<float> static_mesh_collision(script::Vm& vm, script::ObjId actor);

}  // namespace qv7::world
