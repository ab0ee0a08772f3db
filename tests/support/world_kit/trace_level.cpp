/*
 * Generates one large collision scene from fixed seeds and picks random points in its open space.
 * A shared table of solid blocks shapes the level BSP and also decides which points count as open,
 * so the two agree. The table and the scene are each built on first use and then kept, and callers
 * get a reference to the same mutable world.
 */
#include "support/world_kit/trace_level.h"

#include <cstdint>
#include <vector>

#include "world/collision/collision_world.h"

namespace qv7::testing {

namespace {

constexpr float kBlock = 64;  // BSP blocks: 125 x 125, 30 in 100 solid
// 125 blocks of 64 units span 8000, which must stay equal to kTraceLevelSize or points and blocks
// no longer line up.
constexpr std::int32_t kBlocks = 125;
constexpr std::uint32_t kSolidPercent = 30;

const std::vector<bool>& solid_blocks() {
  static const std::vector<bool> solid = [] {
    SceneRandom r(11);
    std::vector<bool> s(static_cast<std::size_t>(kBlocks * kBlocks));
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = r.next() % 100 < kSolidPercent;
    return s;
  }();
  return solid;
}

}  // namespace

Vec3 trace_level_open_spot(SceneRandom& r) {
  // Draws again until the block is empty; with about 30 in 100 solid, that takes about 1.4 tries
  // on average. Only the BSP is tested, so the point may still lie inside a box or another
  // triangle shape.
  while (true) {
    const Vec3 p{r.uniform(0, kTraceLevelSize), r.uniform(0, kTraceLevelSize), r.uniform(45, 120)};
    // Blocks are stored row by row: x = 130, y = 70 gives bx = 2, by = 1 and index 1 * 125 + 2 =
    // 127.
    const auto bx = static_cast<std::size_t>(p.x / kBlock), by = static_cast<std::size_t>(p.y / kBlock);
    if (!solid_blocks()[by * static_cast<std::size_t>(kBlocks) + bx]) return p;
  }
}

world::CollisionWorld& trace_level() {
  static world::CollisionWorld world = [] {
    world::CollisionWorld w = world::new_collision_world(
        share(bsp_block_grid(0, 0, kBlock, kBlocks, kBlocks, solid_blocks())));
    SceneRandom r(3);
    // Floor tiles of 250 units.
    for (float x = 0; x < kTraceLevelSize; x += 250) {
      for (float y = 0; y < kTraceLevelSize; y += 250)
        add_triangles(w, floor_triangles(x, y, x + 250, y + 250, 0));
    }
    // Captures the generator by reference, so each spot advances the one sequence; adding or
    // moving a draw changes the shapes that follow.
    auto spot = [&] { return Vec3{r.uniform(0, kTraceLevelSize), r.uniform(0, kTraceLevelSize), 0}; };
    for (int i = 0; i < 7150; ++i) {
      const Vec3 p = spot();
      const Vec3 size{r.uniform(16, 96), r.uniform(16, 96), r.uniform(16, 160)};
      // Box 4 belongs to actor id 1004, while box 5 is level geometry with id 0.
      const bool owned = i % 4 == 0;
      add_triangles(w, box_triangles(p, p + size), owned ? world::kHitActor : world::kHitLevel,
                             world::ObjId{static_cast<std::uint32_t>(owned ? 1000 + i : 0)});
    }
    for (int i = 0; i < 1000; ++i) {
      const Vec3 p = spot();
      add_triangles(
          w, step_triangles(p.x, p.y, 0, r.uniform(64, 192), r.uniform(8, 24), r.uniform(16, 48)));
      const Vec3 q = spot();
      add_triangles(
          w, ramp_triangles(q.x, q.y, 0, r.uniform(64, 256), r.uniform(64, 192), r.uniform(0.7f, 0.99f)));
      const Vec3 s = spot();
      add_triangles(w, ledge_wall_triangles(s.x, s.y, 0, r.uniform(64, 192), r.uniform(48, 96),
                                                              r.uniform(16, 48), r.uniform(128, 256)));
    }
    return w;
  }();
  return world;
}

}  // namespace qv7::testing
