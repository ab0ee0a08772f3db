#pragma once
// The collision benchmarks' level: about 100,000 triangles (floor tiles,
// boxes, steps, ramps and ledges over 8,000 x 8,000 units, a quarter of the
// boxes owned by actors) over a balanced level BSP of 64-unit pillars, 30
// in 100 of them solid, with solid ground below z = 0. Built once per
// process.

#include "core/vec3.h"
#include "support/collision_geometry.h"
#include "world/collision/collision_world.h"

namespace qv7::testing {

inline constexpr float kTraceLevelSize = 8000;

world::CollisionWorld& trace_level();

// A random point at walking height (45 to 120) over a pillar the BSP
// leaves empty.
core::Vec3 trace_level_open_spot(SceneRandom& r);

}  // namespace qv7::testing
