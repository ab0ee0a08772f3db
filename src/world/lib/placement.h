#pragma once
// Where an actor and its mesh stand: pure readings of the actor's
// properties that change nothing.

#include "core/mat4.h"
#include "core/vec3.h"
#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// How much lower than its aligned bottom an actor with physics is drawn.
inline constexpr float kPhysicsSink = 5.0f;

// Where the actor's mesh is drawn relative to its Location: PrePivot plus
// SavedPrePivot, lowered for actors that align their bottom
// (bAlignBottomAlways, or bAlignBottom with bCollideWorld) so that the
// mesh's lowest point (scaled by DrawScale) meets the bottom of the
// collision cylinder, and kPhysicsSink more for an actor with physics.
core::Vec3 mesh_pivot_offset(script::Vm& vm, script::ObjId actor);

// The actor's local-to-world placement from its Location and Rotation, as
// four rows: the rotation's X, Y and Z axes (each with 0) and the location
// (with 1). A point p of the actor's frame lies at
// p.x*X + p.y*Y + p.z*Z + Location.
core::Mat4 actor_transform(script::Vm& vm, script::ObjId actor);

}  // namespace qv7::world
