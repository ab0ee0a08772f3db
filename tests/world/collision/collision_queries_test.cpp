// The static queries: a box against the triangles, a point against a BSP.

#include <gtest/gtest.h>

#include <optional>
#include <span>

#include "support/collision_geometry.h"
#include "world/collision/collision_overlap.h"
#include "world/collision/sweep_tests.h"

namespace qv7::world {
namespace {

TEST(OverlapQuery, SeparatingAxes) {
  // A box of half size 10 at the origin against single triangles.
  struct Case {
    const char* what;
    Vec3 p0, p1, p2;
    bool overlaps;
  };
  const Case cases[] = {
      {"floor just touching the bottom face", {-50, -50, -10}, {50, -50, -10}, {0, 50, -10}, true},
      {"floor just below it", {-50, -50, -10.01f}, {50, -50, -10.01f}, {0, 50, -10.01f}, false},
      {"beside it in x", {10.5f, -50, 0}, {60, -50, 0}, {30, 50, 5}, false},
      // A slope through the box's corner region: the plane's axis decides.
      {"slope x + z = -25 missing the corner", {-50, -50, 25}, {50, -50, -75}, {0, 50, -25}, false},
      {"slope x + z = -15 cutting the corner", {-50, -50, 35}, {50, -50, -65}, {0, 50, -15}, true},
      // Flat triangles whose bounding boxes and plane meet the box but whose
      // long edge (x + y = -21) passes just beyond its corner: only an edge
      // axis separates them.
      {"edge beyond the corner", {11, -32, 0}, {-32, 11, 0}, {-60, -60, 0}, false},
      {"edge across the corner", {12, -31, 0}, {-31, 12, 0}, {-60, -60, 0}, true},
      {"triangle inside the box", {-1, -1, 0}, {1, -1, 0}, {0, 1, 0}, true},
  };
  for (const Case& c : cases) {
    CollisionWorld world = new_collision_world(nullptr);
    add_collision_triangle(world, c.p0, c.p1, c.p2, kHitLevel, {});
    ASSERT_EQ(world.primitives.size(), 1u) << c.what;
    EXPECT_EQ(collision_overlap_query(world, {0, 0, 0}, {10, 10, 10}, std::nullopt), c.overlaps) << c.what;
  }
}

TEST(OverlapQuery, SkippedOwners) {
  CollisionWorld world = new_collision_world(nullptr);
  testing::add_triangles(world, testing::floor_triangles(-50, -50, 50, 50, 0), kHitActor, ObjId{4});
  testing::add_triangles(world, testing::floor_triangles(100, -50, 200, 50, 0), kHitLevel, ObjId{4});
  const Vec3 owned{0, 0, 5}, level{150, 0, 5}, half{10, 10, 10};
  EXPECT_TRUE(collision_overlap_query(world, owned, half, std::nullopt));
  EXPECT_TRUE(collision_overlap_query(world, owned, half, ObjId{9}));
  EXPECT_FALSE(collision_overlap_query(world, owned, half, ObjId{4}));
  EXPECT_TRUE(collision_overlap_query(world, level, half, ObjId{4}));  // level triangles have no owner
  world.disabled_owners.insert(ObjId{4});
  EXPECT_FALSE(collision_overlap_query(world, owned, half, std::nullopt));
  EXPECT_TRUE(collision_overlap_query(world, level, half, std::nullopt));
}

TEST(OverlapQuery, HostileSizesFinishAtOnce) {
  CollisionWorld world = new_collision_world(nullptr);
  testing::add_triangles(world, testing::box_triangles({500, -50, 0}, {510, 50, 100}));
  add_collision_triangle(world, {-1e30f, -1e30f, -500}, {1e30f, -1e30f, -500}, {0, 1e30f, -500}, kHitLevel, {});
  EXPECT_TRUE(collision_overlap_query(world, {0, 0, 50}, {1e9f, 1e9f, 10}, std::nullopt));
  EXPECT_FALSE(collision_overlap_query(world, {0, 0, 50}, {100, 100, 10}, std::nullopt));
  // A wide floor is found without being written into the grid.
  testing::add_triangles(world, testing::floor_triangles(-10000, -10000, 10000, 10000, 0));
  EXPECT_TRUE(collision_overlap_query(world, {0, 0, 5}, {10, 10, 10}, std::nullopt));
}

TEST(BspPointInside, Cases) {
  const assets::BspModel box = testing::bsp_box({-50, -50, -50}, {50, 50, 50});
  const assets::BspModel past = testing::bsp_child_past_count();
  const assets::BspModel cycle = testing::bsp_cycle();
  struct Case {
    const char* what;
    const assets::BspModel& model;
    Vec3 point;
    bool inside;
  };
  const Case cases[] = {
      {"inside the box", box, {0, 0, 0}, true},
      {"just inside a face", box, {49.99f, 0, 0}, true},
      {"on a face: front side", box, {50, 0, 0}, false},
      {"outside", box, {0, 70, 0}, false},
      {"link past the list, behind", past, {0, 0, -5}, true},
      {"link past the list, in front", past, {0, 0, 5}, false},
      {"cycle: no leaf in one step per node", cycle, {0, 0, 5}, false},
      {"cycle, left through a leaf", cycle, {0, 0, -5}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bsp_point_inside(c.model.nodes, c.point), c.inside) << c.what;
  }
  EXPECT_FALSE(bsp_point_inside(std::span<const assets::BspNode>{}, {0, 0, 0}));
}

}  // namespace
}  // namespace qv7::world
