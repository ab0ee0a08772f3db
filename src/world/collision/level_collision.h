#pragma once
// The collision world of a freshly loaded level: the level's BSP model,
// triangles of blocking static-mesh actors and blocking volumes, BSP models
// of static meshes that ask for simple collision, one model per mover, and
// the triangles of the map's terrain.

#include <optional>
#include <span>

#include "package/package.h"
#include "script/ids.h"
#include "world/collision/collision_world.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Reads the actors' properties by name (the World must be attached for
// the property cache) and the decoded assets through the package set. It
// cannot fail: whatever does not load is left out, silently. The debugging
// switches (QV7_COLLISION_STATS, QV7_COLLISION_DEBUG, QV7_NO_MESH_MODELS and
// those of the brush and mover code) are read where they are used; their
// lines go to standard error.
CollisionWorld build_level_collision(script::Vm& vm, const package::SharedPackage& map,
                                     std::optional<package::ObjRef> level_model, std::span<const ObjId> actors);

}  // namespace qv7::world
