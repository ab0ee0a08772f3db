#pragma once
// Brush actors (movers, volumes) carry their shape as a BSP model named by
// their Brush property; the model refers to a polygon list. These turn that
// list into triangles in the actor's own frame and give a static volume's
// world box.

#include <optional>
#include <vector>

#include "core/vec3.h"
#include "script/ids.h"
#include "world/collision/actor_readings.h"
#include "world/collision/collision_world.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The brush's polygons as triangle fans, every vertex v taken to
// ((v - PrePivot) * scale) * draw_scale, component by component; no rotation
// or translation. None when the Brush does not lead through a package model
// to a polygon list. With QV7_BRUSH_POLYS naming the end of the actor's
// name (empty: every actor) each poly is listed on standard error first.
std::optional<std::vector<Triangle>> brush_polygons(script::Vm& vm, script::ObjId actor, core::Vec3 scale,
                                                    float draw_scale);

// The world box of a static volume's brush: none unless the actor is a
// Volume with bStatic true and a brush of at least one triangle.
std::optional<CollisionBox> volume_bounds(script::Vm& vm, script::ObjId actor);

}  // namespace qv7::world
