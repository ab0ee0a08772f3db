// Registration into the collision store: dropped triangles and models, the
// grid cells, the cached actor list, baked bounds and the per-owner upkeep.

#include "world/collision/collision_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "support/collision_geometry.h"
#include "world/collision/collision_switch_scope.h"
#include "world/collision/collision_trace.h"

namespace qv7::world {
namespace {

using testing::share;

constexpr float kRegistrationNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kRegistrationInf = std::numeric_limits<float>::infinity();

// Returns the cell coordinates alone, in an ordered set, so a comparison depends neither on the
// grid's iteration order nor on which ids a cell lists.
std::set<std::pair<std::int32_t, std::int32_t>> grid_keys(const CellLists& grid) {
  std::set<std::pair<std::int32_t, std::int32_t>> keys;
  for (const auto& [cell, ids] : grid) keys.emplace(cell.x, cell.y);
  return keys;
}

// Each case starts from a world with one good triangle and a cached actor list, then offers one
// bad triangle. A cache that is still filled shows that the refusal comes before the step that
// drops it, which a successful registration does reach.
TEST(CollisionRegistration, DroppedTrianglesLeaveTheStoreAndTheCachedListAlone) {
  struct Case {
    const char* what;
    Vec3 p0, p1, p2;
  };
  const Case cases[] = {
      {"collinear", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}},
      {"too small", {0, 0, 0}, {1e-4f, 0, 0}, {0, 1e-4f, 0}},
      {"NaN corner", {kRegistrationNaN, 0, 0}, {10, 0, 0}, {0, 10, 0}},
      {"infinite corner", {0, 0, 0}, {kRegistrationInf, 0, 0}, {0, 10, 0}},
  };
  for (const Case& c : cases) {
    CollisionWorld world = new_collision_world(nullptr);
    add_collision_triangle(world, {0, 0, 0}, {10, 0, 0}, {0, 10, 0}, kHitActor, ObjId{4});
    // This call also fills world.actor_list. Without it the last expectation of the loop would
    // fail even when the bad triangle is refused properly.
    ASSERT_EQ(collision_actor_list(world).size(), 1u);
    add_collision_triangle(world, c.p0, c.p1, c.p2, kHitActor, ObjId{5});
    EXPECT_EQ(world.primitives.size(), 1u) << c.what;
    EXPECT_EQ(world.primitive_grid.cells.size(), 1u) << c.what;
    EXPECT_TRUE(world.primitive_grid.entries.empty()) << c.what;
    EXPECT_TRUE(world.actor_list.has_value()) << c.what;
  }
}

TEST(CollisionRegistration, TrianglesFillTheCellsTheirBoxTouches) {
  CollisionWorld world = new_collision_world(nullptr);
  // x from -1 to 1: floor, not truncation, gives cells -1 and 0.
  add_collision_triangle(world, {-1, 0, 0}, {1, 0, 0}, {0, 1, 5}, kHitLevel, {});
  // Cells are 64 units wide, so x = -1 gives floor(-1 / 64) = -1, where truncation would give 0
  // and lose the left cell.
  EXPECT_EQ(grid_keys(world.primitive_grid.cells), (std::set<std::pair<std::int32_t, std::int32_t>>{{-1, 0}, {0, 0}}));
  // (p1 - p0) x (p2 - p0) = (0, -10, 2), made unit.
  EXPECT_NEAR(world.primitives[0].normal.y, -10 / std::sqrt(104.0f), 1e-6f);
  // The length is sqrt(0 + 100 + 4), so the unit normal is about (0, -0.981, 0.196). Swapping two
  // corners would flip both signs, so this also fixes the winding.
  EXPECT_NEAR(world.primitives[0].normal.z, 2 / std::sqrt(104.0f), 1e-6f);

  // A second triangle in a shared cell is listed after the first.
  add_collision_triangle(world, {-70, -70, 0}, {-10, -70, 0}, {-10, 10, 0}, kHitLevel, {});
  // The second box spans x -70 to -10 and y -70 to 10, which is cells -2 to -1 by -2 to 0. Only
  // its upper right cell is shared with the first triangle, and ids there keep the order of
  // registration.
  EXPECT_EQ(world.primitive_grid.cells.at(GridCell{-1, 0}), (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(world.primitive_grid.cells.at(GridCell{-2, -2}), (std::vector<std::uint32_t>{1}));
  // The box ends at x = -10, still inside column -1, so column 0 must not list it.
  EXPECT_EQ(world.primitive_grid.cells.count(GridCell{0, -2}), 0u);
}

// The first case has a usable model but no use for it. The other two ask for both uses, so there
// the model itself is the reason for the refusal.
TEST(CollisionRegistration, RefusedModelsAreNotAdded) {
  struct Case {
    const char* what;
    SharedBspModel model;
    bool for_extent, for_line;
  };
  const Case cases[] = {
      {"no use flag", share(testing::bsp_box({0, 0, 0}, {10, 10, 10})), false, false},
      {"no nodes", share(assets::BspModel{}), true, true},
      {"no model", nullptr, true, true},
  };
  for (const Case& c : cases) {
    CollisionWorld world = new_collision_world(nullptr);
    // Caches an empty list, which still counts as a value. A refused model must leave it in place.
    collision_actor_list(world);
    add_actor_bsp_model(world, ObjId{3}, c.model, c.for_extent, c.for_line, {0, 0, 0}, {10, 10, 10});
    EXPECT_TRUE(world.bsp_models.empty()) << c.what;
    EXPECT_TRUE(world.model_use_flags.empty()) << c.what;
    EXPECT_TRUE(world.model_grid.empty()) << c.what;
    EXPECT_TRUE(world.actor_list.has_value()) << c.what;
  }
}

// Use flags are kept per owner, not per model. The second call replaces the pair (true, false)
// with (false, true); merging them would leave both true. Both models stay stored and share the
// later flags.
TEST(CollisionRegistration, ASecondModelReplacesTheOwnersUseFlags) {
  CollisionWorld world = new_collision_world(nullptr);
  const SharedBspModel box = share(testing::bsp_box({0, 0, 0}, {10, 10, 10}));
  add_actor_bsp_model(world, ObjId{7}, box, true, false, {0, 0, 0}, {10, 10, 10});
  add_actor_bsp_model(world, ObjId{7}, box, false, true, {100, 0, 0}, {110, 10, 10});
  ASSERT_EQ(world.bsp_models.size(), 2u);
  EXPECT_FALSE(world.model_use_flags.at(ObjId{7}).for_extent);
  EXPECT_TRUE(world.model_use_flags.at(ObjId{7}).for_line);
  // x 100 to 110 falls in column 1, which covers 64 to 128. The listed number is the model's
  // position in bsp_models, here 1.
  EXPECT_EQ(world.model_grid.cells.at(GridCell{1, 0}), (std::vector<std::uint32_t>{1}));
}

TEST(CollisionRegistration, ActorListNamesTriangleOwnersThenModelOwnersOnce) {
  CollisionWorld world = new_collision_world(nullptr);
  const SharedBspModel box = share(testing::bsp_box({0, 0, 0}, {10, 10, 10}));
  testing::add_triangles(world, testing::box_triangles({0, 0, 0}, {10, 10, 10}), kHitActor, ObjId{5});
  testing::add_triangles(world, testing::floor_triangles(0, 0, 10, 10, 0), kHitLevel, ObjId{9});
  testing::add_triangles(world, testing::floor_triangles(0, 0, 10, 10, 0), kHitActor, ObjId{3});
  add_actor_bsp_model(world, ObjId{8}, box, true, true, {0, 0, 0}, {10, 10, 10});
  add_actor_bsp_model(world, ObjId{5}, box, true, true, {0, 0, 0}, {10, 10, 10});
  // Triangle owners come in order of first appearance. Owner 9 is missing because its triangles
  // are level geometry, and owner 5's model adds no second entry.
  EXPECT_EQ(collision_actor_list(world), (std::vector<ObjId>{ObjId{5}, ObjId{3}, ObjId{8}}));

  // Registration drops the cache; the next request sees the new owner.
  add_collision_triangle(world, {0, 0, 0}, {10, 0, 0}, {0, 10, 0}, kHitActor, ObjId{1});
  EXPECT_FALSE(world.actor_list.has_value());
  // The list is built anew rather than appended to: owner 1 registered last but stands before 8,
  // because triangle owners precede model owners.
  EXPECT_EQ(collision_actor_list(world), (std::vector<ObjId>{ObjId{5}, ObjId{3}, ObjId{1}, ObjId{8}}));
}

TEST(CollisionRegistration, BakedBoundsCoverTheChosenOwnersTrianglesOnly) {
  CollisionWorld world = new_collision_world(nullptr);
  add_collision_triangle(world, {0, 0, 0}, {10, 0, 0}, {0, 10, 5}, kHitActor, ObjId{5});
  add_collision_triangle(world, {-4, 2, -3}, {1, 20, 0}, {0, 1, 1}, kHitActor, ObjId{5});
  add_collision_triangle(world, {0, 0, 0}, {10, 0, 0}, {0, 10, 0}, kHitActor, ObjId{7});
  add_actor_bsp_model(world, ObjId{6}, share(testing::bsp_box({0, 0, 0}, {1, 1, 1})), true, true, {0, 0, 0},
                      {1, 1, 1});
  // A leftover entry for an owner that has no geometry, to show that the call replaces the earlier
  // bounds instead of adding to them.
  world.baked_bounds[ObjId{99}] = {};
  const std::vector<ObjId> chosen = {ObjId{5}, ObjId{6}};
  actor_collision_bounds(world, chosen);
  ASSERT_EQ(world.baked_bounds.size(), 1u);  // 6 owns no triangle; 7 is not chosen; 99 is gone
  const CollisionBox& box = world.baked_bounds.at(ObjId{5});
  // The first triangle spans (0, 0, 0) to (10, 10, 5), the second (-4, 1, -3) to (1, 20, 1). Their
  // union takes each axis from whichever reaches further.
  EXPECT_EQ(box.min, (Vec3{-4, 0, -3}));
  EXPECT_EQ(box.max, (Vec3{10, 20, 5}));
}

TEST(CollisionRegistration, OwnerUpkeepFollowsTheActorsFlags) {
  struct Case {
    OwnerCollisionFlags flags;
    bool disabled;
  };
  const Case cases[] = {
      {{false, true, true, false}, false},
      {{false, true, false, true}, false},
      {{false, true, false, false}, true},  // collides but blocks nothing
      {{false, false, true, true}, true},   // does not collide
      {{true, true, true, true}, true},     // deleted
  };
  for (const Case& c : cases) {
    CollisionWorld world = new_collision_world(nullptr);
    // Enabled rows start out disabled and disabled rows start out enabled, so each row needs a
    // real change and the test covers both insertion and removal.
    if (!c.disabled) world.disabled_owners.insert(ObjId{4});  // an earlier state to undo
    update_owner_collision(world, ObjId{4}, c.flags);
    EXPECT_EQ(world.disabled_owners.count(ObjId{4}), c.disabled ? 1u : 0u);
    // The blocking flags are stored as given even when the owner ends up disabled; the deleted row
    // still records both as true.
    EXPECT_EQ(world.block_flags.at(ObjId{4}).blocks_actors, c.flags.block_actors);
    EXPECT_EQ(world.block_flags.at(ObjId{4}).blocks_players, c.flags.block_players);
  }
}

TEST(CollisionRegistration, LargeFootprintsGoToCoarseLevelsAndStillHit) {
  CollisionSwitchScope switches;
  CollisionWorld world = new_collision_world(nullptr);
  // 20,000 units a side: about 98,000 cells, past the per-entry cap.
  testing::add_triangles(world, testing::floor_triangles(-10000, -10000, 10000, 10000, 0));
  // 16,384 units: exactly 65,536 cells, not wide.
  add_collision_triangle(world, {0, 0, -100}, {16383, 0, -100}, {0, 16383, -100}, kHitLevel, {});
  // 512 units: 8 cells a side, the largest footprint written cell by cell.
  add_collision_triangle(world, {0, 0, -200}, {511, 0, -200}, {0, 511, -200}, kHitLevel, {});
  // The floor's two triangles and the 16,384 unit one have an entry each. The 512 unit one has
  // none, as it went straight into the 8 x 8 fine cells counted below.
  ASSERT_EQ(world.primitive_grid.entries.size(), 3u);
  EXPECT_TRUE(world.primitive_grid.entries[0].wide);
  EXPECT_TRUE(world.primitive_grid.entries[1].wide);
  EXPECT_FALSE(world.primitive_grid.entries[2].wide);
  EXPECT_EQ(world.primitive_grid.cells.size(), 64u);
  // Each coarse entry is listed in at most 8 x 8 cells of its level.
  std::size_t listed = 0;
  for (const CellLists& level : world.primitive_grid.levels) {
    for (const auto& [cell, indices] : level) listed += indices.size();
  }
  EXPECT_LE(listed, 3u * 64u);

  const SharedBspModel box = share(testing::bsp_box({-20000, -20000, 200}, {20000, 20000, 300}));
  add_actor_bsp_model(world, ObjId{3}, box, true, true, {-20000, -20000, 200}, {20000, 20000, 300});
  ASSERT_EQ(world.model_grid.entries.size(), 1u);
  // 40,000 units a side is 626 cells a side, about 392,000 in all, so the model passes the same
  // cap of 65,536 cells as the floor did.
  EXPECT_TRUE(world.model_grid.entries[0].wide);
  EXPECT_TRUE(world.model_grid.cells.empty());

  const TraceHit down = collision_trace(world, {500, 700, 50}, {500, 700, -50}, {}, std::nullopt, false);
  ASSERT_EQ(down.kind, kHitLevel);
  // A triangle hit is pulled back 1/32 from the surface. The model hit below stops 1/16 short,
  // twice as far.
  EXPECT_NEAR(down.location.z, 1.0f / 32, 1e-4f);
  const TraceHit up = collision_trace(world, {-9000, 9000, 100}, {-9000, 9000, 250}, {}, std::nullopt, false);
  ASSERT_EQ(up.kind, kHitActor);
  EXPECT_EQ(up.actor, ObjId{3});
  EXPECT_NEAR(up.location.z, 200 - 1.0f / 16, 1e-3f);
  // Crosses the floor's height far outside both footprints, so being listed in a coarse cell must
  // not turn into a hit by itself.
  const TraceHit away = collision_trace(world, {50000, 0, 50}, {50000, 0, -50}, {}, std::nullopt, false);
  EXPECT_EQ(away.kind, kHitNothing);
}

}  // namespace
}  // namespace qv7::world
