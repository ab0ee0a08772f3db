#pragma once
// Collision geometry for tests and benchmarks, built in memory: triangle
// sets for boxes, floors, ramps, steps and walls with a ledge, registered
// into a CollisionWorld; BSP models as plane chains, boxes and a k-d split
// of a grid of solid and empty blocks; and malformed node lists.
//
//   CollisionWorld world = new_collision_world(nullptr);
//   add_triangles(world, box_triangles({0, 0, 0}, {64, 64, 64}));
//   auto solid = share(bsp_box({0, 0, 0}, {64, 64, 64}));

#include <cstdint>
#include <memory>
#include <vector>

#include "assets/bsp_model.h"
#include "assets/polys.h"
#include "world/collision/collision_world.h"

namespace qv7::testing {

using core::Vec3;

struct Triangle {
  Vec3 p0, p1, p2;
};
using Triangles = std::vector<Triangle>;

// A closed box, 12 triangles, normals facing out.
Triangles box_triangles(Vec3 lo, Vec3 hi);
// A horizontal rectangle at height z, two triangles facing up.
Triangles floor_triangles(float x0, float y0, float x1, float y1, float z);
// A slope rising along +x from (x0, y0, z0), `length` long in x and `width`
// wide in y, whose unit normal has the Z component `normal_z` (0 < n <= 1).
Triangles ramp_triangles(float x0, float y0, float z0, float length, float width, float normal_z);
// A step up at x = x0: a riser facing -x from z0 to z0 + height and a tread
// `depth` deep, both `width` wide from y0.
Triangles step_triangles(float x0, float y0, float z0, float width, float height, float depth);
// A wall facing -x at x0 from z0 up to `ledge_height`, a ledge `ledge_depth`
// deep on top of it, and a second wall face from the ledge up to
// `top_height`, all `width` wide from y0.
Triangles ledge_wall_triangles(float x0, float y0, float z0, float width, float ledge_height, float ledge_depth,
                               float top_height);

// Inline, so that the support library itself needs nothing of the world
// library.
inline void add_triangles(world::CollisionWorld& world, const Triangles& triangles,
                          std::uint32_t kind = world::kHitLevel, world::ObjId owner = {}) {
  for (const Triangle& t : triangles) world::add_collision_triangle(world, t.p0, t.p1, t.p2, kind, owner);
}

// A box brush's polygon list: its six faces as quads, normals out.
std::vector<assets::Poly> box_polys(Vec3 lo, Vec3 hi);

// Planes as (normal, distance); a point p lies on the plane when n.p = w.
assets::Plane plane(Vec3 normal, float w);

// A chain: node i holds plane i, front -1 (empty), back i + 1, the last back
// -1 (solid); node i uses surface i, whose flags are surface_flags[i] (0
// when the list is shorter). Solid is the space behind every plane.
assets::BspModel bsp_chain(const std::vector<assets::Plane>& planes,
                           const std::vector<std::uint32_t>& surface_flags = {});
// A solid box as a chain of its six faces (+x, -x, +y, -y, +z, -z), every
// surface with `flags`.
assets::BspModel bsp_box(Vec3 lo, Vec3 hi, std::uint32_t flags = 0);

// The six faces of a box as planes, in bsp_box's order.
std::vector<assets::Plane> box_planes(Vec3 lo, Vec3 hi);
// The same with the top and bottom first and the x faces last. A BSP sweep
// that runs along a plane within its reach (a pawn taller than a step's
// rise) takes that plane's normal, unless a later plane of the chain splits
// the sweep: so a pawn walking into the step along x meets its riser.
std::vector<assets::Plane> block_planes(Vec3 lo, Vec3 hi);
// A slope like ramp_triangles' as a solid: under the slope, above z0, over
// the ramp's x and y range; the slope's plane comes last, after a level
// plane through its top edge, which keeps a sweep above the top clear of
// the slope's plane beyond the ramp.
std::vector<assets::Plane> ramp_planes(float x0, float y0, float z0, float length, float width, float normal_z);
// The union of convex solids, each given by its planes (solid behind all of
// them): one chain per solid, whose front links lead to the next solid's
// chain, the last one's to empty space. Every surface has flags 0.
assets::BspModel bsp_union(const std::vector<std::vector<assets::Plane>>& solids);

// A balanced BSP of a grid of `columns` x `rows` blocks of side `block`
// from (x0, y0): blocks are full-height pillars, solid where `solid` says
// (row-major), and the space below z = 0 is solid. Split planes are
// axis-aligned, halving the longer side of each block range.
assets::BspModel bsp_block_grid(float x0, float y0, float block, std::int32_t columns, std::int32_t rows,
                                const std::vector<bool>& solid);

// Node lists the decoder accepts but no tree has.
assets::BspModel bsp_child_past_count();  // a back link past the node list
assets::BspModel bsp_cycle();             // node 1 links back to node 0
assets::BspModel bsp_shared_children();   // both children of a node name the same node

std::shared_ptr<const assets::BspModel> share(assets::BspModel model);

// A small deterministic generator for scattered test and benchmark scenes.
class SceneRandom {
 public:
  explicit SceneRandom(std::uint64_t seed) : state_(seed) {}
  std::uint32_t next();
  float uniform(float lo, float hi);  // in [lo, hi)

 private:
  std::uint64_t state_;
};

}  // namespace qv7::testing
