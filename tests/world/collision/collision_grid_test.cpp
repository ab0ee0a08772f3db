// The hierarchical collision grid: which level holds a footprint, the order
// in which a sweep meets the entries of all levels, and worlds of huge
// triangles that must answer at once.

#include "world/collision/collision_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

#include "core/numeric.h"
#include "support/collision_geometry.h"
#include "support/float_specials.h"
#include "world/collision/collision_overlap.h"
#include "world/collision/collision_switch_scope.h"
#include "world/collision/collision_trace.h"

namespace qv7::world {
namespace {

TEST(CollisionGridLevels, AFootprintGoesWhereItSpansAtMostEightCellsASide) {
  struct Case {
    const char* what;
    CellRect rect;
    int level;
  };
  const Case cases[] = {
      {"one cell", {0, 0, 0, 0}, 0},
      {"eight by eight", {-4, -4, 3, 3}, 0},
      {"nine wide", {0, 0, 8, 0}, 1},
      {"nine tall, off the coarse lines", {0, 7, 0, 15}, 1},
      // 8 to 71 are coarse cells 1..8 of 8-cell cells: eight of them.
      {"sixty-four wide on level 1", {8, 0, 71, 0}, 1},
      {"sixty-four wide across a level-1 line", {9, 0, 72, 0}, 2},
      {"a 256-cell strip", {0, 0, 255, 0}, 2},
      {"negative cells floor", {-65, -1, -2, 0}, 2},
      {"the whole i32 range", {core::kIntMin, core::kIntMin, core::kIntMax, core::kIntMax}, kCoarseGridLevels},
  };
  for (const Case& c : cases) EXPECT_EQ(collision_grid_level(c.rect), c.level) << c.what;
}

// The plain 64-unit walk: every footprint that is not wide written into each
// of its cells; the wide ones listed apart.
struct CellWalk {
  explicit CellWalk(const std::vector<CellRect>& footprints) : footprints(footprints) {
    for (std::uint32_t id = 0; id < footprints.size(); ++id) {
      const CellRect& r = footprints[id];
      if (cell_rect_count(r) > kMaxCellsPerEntry) {
        wide.push_back(id);
        continue;
      }
      for (std::int64_t x = r.x0; x <= r.x1; ++x) {
        for (std::int64_t y = r.y0; y <= r.y1; ++y) {
          every_cell[GridCell{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)}].push_back(id);
        }
      }
    }
  }

  // The walk's lists in walk order, each id at its first visit, then the
  // wide ones meeting the sweep's rectangle by id.
  std::vector<std::uint32_t> order(const SweepCells& sweep) const {
    std::vector<bool> seen(footprints.size());
    std::vector<std::uint32_t> out;
    auto take = [&](std::uint32_t id) {
      if (!seen[id]) out.push_back(id);
      seen[id] = true;
    };
    std::vector<WalkedCell> lists;
    grid_lists_along_sweep(every_cell, sweep, lists);
    for (const WalkedCell& walked : lists) {
      for (const std::uint32_t id : *walked.ids) take(id);
    }
    for (const std::uint32_t id : wide) {
      if (cell_rects_meet(footprints[id], sweep.bounds())) take(id);
    }
    return out;
  }

  const std::vector<CellRect>& footprints;
  CellLists every_cell;
  std::vector<std::uint32_t> wide;
};

std::vector<std::uint32_t> grid_order(const CollisionGrid& grid, std::size_t count, const SweepCells& sweep) {
  std::vector<bool> seen(count);
  std::vector<std::uint32_t> order;
  visit_entries_along_sweep(grid, sweep, [&](std::uint32_t id) {
    if (!seen[id]) order.push_back(id);
    seen[id] = true;
    return false;
  });
  return order;
}

// Footprints of every size around the origin: small, strips, large, wide,
// and a few that reach the ends of the i32 range.
std::vector<CellRect> scattered_footprints(testing::SceneRandom& random, int count) {
  auto between = [&](std::int64_t lo, std::int64_t hi) {
    return static_cast<std::int32_t>(lo + static_cast<std::int64_t>(random.next() % static_cast<std::uint64_t>(hi - lo + 1)));
  };
  std::vector<CellRect> out;
  for (int i = 0; i < count; ++i) {
    const std::uint32_t kind = random.next() % 20;
    std::int32_t w, h;
    if (kind < 9) {
      w = between(1, 8), h = between(1, 8);
    } else if (kind < 15) {
      w = between(1, 40), h = between(1, 40);
    } else if (kind < 16) {
      w = between(65, 256), h = between(1, 65536 / w);
    } else if (kind < 19) {
      w = between(257, 1500), h = between(257, 1500);
    } else {
      const std::int32_t y = between(-60, 60);
      out.push_back(random.next() % 2 ? CellRect{core::kIntMin, y, between(-60, 60), y + between(0, 2)}
                                      : CellRect{between(-60, 60), y, core::kIntMax, y});
      continue;
    }
    const std::int32_t x0 = between(-80, 80) - w / 2;
    const std::int32_t y0 = between(-80, 80) - h / 2;
    out.push_back({x0, y0, x0 + w - 1, y0 + h - 1});
  }
  return out;
}

TEST(CollisionGridOrder, EverySweepMeetsTheEntriesInTheOrderOfTheCellWalk) {
  testing::SceneRandom random(11);
  const std::vector<CellRect> footprints = scattered_footprints(random, 70);
  CollisionGrid grid;
  for (std::uint32_t id = 0; id < footprints.size(); ++id) register_grid_entry(grid, id, footprints[id]);
  ASSERT_FALSE(grid.entries.empty());
  const CellWalk walk(footprints);

  // Some sweeps with a field replaced by a hostile value.
  const float hostile[] = {testing::kNaN, testing::kInf, -testing::kInf, 1e30f, -1e30f, -300.0f, 3e9f};
  std::size_t met = 0;
  for (int i = 0; i < 150; ++i) {
    float f[6] = {random.uniform(-6000, 6000), random.uniform(-6000, 6000), random.uniform(-6000, 6000),
                  random.uniform(-6000, 6000), random.uniform(0, 400),     random.uniform(0, 400)};
    if (i % 3 == 0) f[2] = f[0];  // no x motion
    if (i % 10 == 9) f[random.next() % 6] = hostile[random.next() % std::size(hostile)];
    const SweepCells sweep(f[0], f[1], f[2], f[3], f[4], f[5]);
    const std::vector<std::uint32_t> expected = walk.order(sweep);
    met += expected.size();
    EXPECT_EQ(grid_order(grid, footprints.size(), sweep), expected)
        << i << ": " << f[0] << " " << f[1] << " " << f[2] << " " << f[3] << " " << f[4] << " " << f[5];
  }
  EXPECT_GT(met, 500u);  // the sweeps do meet the scene
}

TEST(CollisionGridOrder, EqualTimesGoToTheLowerIdWhicheverLevelHoldsIt) {
  CollisionSwitchScope switches;
  // The same floor twice at z 0 under the trace: once as a large triangle
  // (a coarse level) and once as a small one (64-unit cells), each
  // arrangement registered in both orders.
  struct Case {
    bool large_first;
    ObjId expected;
  };
  for (const Case& c : {Case{true, ObjId{1}}, Case{false, ObjId{1}}}) {
    CollisionWorld world = new_collision_world(nullptr);
    const auto add_large = [&](ObjId owner) {
      add_collision_triangle(world, {-5000, -5000, 0}, {5000, -5000, 0}, {-5000, 5000, 0}, kHitActor, owner);
    };
    const auto add_small = [&](ObjId owner) {
      add_collision_triangle(world, {-100, -100, 0}, {100, -100, 0}, {-100, 100, 0}, kHitActor, owner);
    };
    if (c.large_first) {
      add_large(ObjId{1});
      add_small(ObjId{2});
    } else {
      add_small(ObjId{1});
      add_large(ObjId{2});
    }
    ASSERT_EQ(world.primitive_grid.entries.size(), 1u);
    const TraceHit hit = collision_trace(world, {-20, -20, 50}, {-20, -20, -50}, {}, std::nullopt, false);
    ASSERT_EQ(hit.kind, kHitActor);
    EXPECT_EQ(hit.actor, c.expected) << c.large_first;
  }
}

// The steps a walk of the sweep's cells would take, column by column, from
// each column's rows: what walk_cost() must not fall short of, since the
// cost decides whether the walk runs at all.
std::uint64_t walked_cells(const SweepCells& sweep) {
  std::uint64_t steps = 0;
  for (std::int64_t x = sweep.first_column(); x <= sweep.last_column(); ++x) {
    ++steps;
    if (const auto rows = sweep.rows_of_column(x)) steps += static_cast<std::uint64_t>(std::int64_t{rows->y1} - rows->y0 + 1);
  }
  return steps;
}

TEST(CollisionGridWalk, TheWalkCostBoundsTheCellsTheWalkSteps) {
  struct Case {
    const char* what;
    float sx, sy, ex, ey, rx, ry;
  };
  const Case cases[] = {
      {"a pawn's step", 10, 10, 30, 40, 25, 25},
      {"diagonal across the map", -6000, -5000, 6000, 5000, 40, 40},
      // Far start: y at the far end rounds to 0 instead of -3.8e22, so each
      // column's rows run from the i32 minimum to 0.
      {"far start, no x motion", 8, -1.700051e38f, 8, -3.78e22f, 264, 0},
      {"far start, x motion", 8, -1.700051e38f, 200, -3.78e22f, 264, 0},
      {"infinite start", 8, -testing::kInf, 8, 0, 264, 0},
      {"NaN end", 8, 0, 8, testing::kNaN, 264, 0},
  };
  for (const Case& c : cases) {
    const SweepCells sweep(c.sx, c.sy, c.ex, c.ey, c.rx, c.ry);
    EXPECT_GE(sweep.walk_cost(), walked_cells(sweep)) << c.what;
  }
}

// A trace from near the float limit in y, standing still in x, over a few
// occupied cells: its walk would step two billion rows per column, one
// hash lookup each (the shape of a fuzzer input that ran for minutes). The
// occupied cells are filtered instead, which gives the same answer: nothing
// lies on its path.
TEST(CollisionGridWalk, AFarTraceOverAFewCellsAnswersAtOnce) {
  CollisionSwitchScope switches;
  CollisionWorld world = new_collision_world(nullptr);
  add_collision_triangle(world, {-224, -224, 0}, {224, -224, 0}, {-224, 224, 0}, kHitLevel, {});
  add_collision_triangle(world, {224, 224, 0}, {-224, 224, 0}, {224, -224, 0}, kHitLevel, {});
  ASSERT_EQ(world.primitive_grid.cells.size(), 64u);
  for (const Vec3 extent : {Vec3{264, 0, 0}, Vec3{264, 0, 10}}) {
    EXPECT_FALSE(collision_trace(world, {8, -1.700051e38f, 5}, {8, -3.78e22f, 5}, extent, std::nullopt, true).hit());
    EXPECT_FALSE(collision_trace(world, {8, -testing::kInf, 5}, {8, 0, 5}, extent, std::nullopt, true).hit());
  }
  // The floor is there for a trace that does reach it.
  EXPECT_TRUE(collision_trace(world, {8, -100, 50}, {8, -100, -50}, {264, 0, 10}, std::nullopt, true).hit());
}

// Seven triangles of 256 x 256 cells each side by side, a wide model above
// them, and long sweeps with radii that cover them all: the shape of a
// fuzzer input that used to take seconds per query in the sanitizer build.
class HugeTrianglesWorld : public ::testing::Test {
 protected:
  HugeTrianglesWorld() : world_(new_collision_world(nullptr)) {
    for (int i = 0; i < 7; ++i) {
      const float ox = static_cast<float>(i % 4) * 17024.0f;
      const float oy = static_cast<float>(i / 4) * 17024.0f;
      add_collision_triangle(world_, {ox, oy, 0}, {ox + 16383, oy, 0}, {ox, oy + 16383, 0}, kHitLevel, {});
    }
    add_actor_bsp_model(world_, ObjId{3}, testing::share(testing::bsp_box({-1e6f, -1e6f, 500}, {1e6f, 1e6f, 600})),
                        true, true, {-1e6f, -1e6f, 500}, {1e6f, 1e6f, 600});
  }

  CollisionSwitchScope switches_;
  CollisionWorld world_;
};

TEST_F(HugeTrianglesWorld, RegistersAFewCellsPerTriangleAndAnswersLongSweeps) {
  std::size_t listed = world_.primitive_grid.cells.size();
  for (const CellLists& level : world_.primitive_grid.levels) listed += level.size();
  EXPECT_LE(listed, 7u * 64u);

  for (int i = 0; i < 8; ++i) {
    const Vec3 start{-1000.0f - static_cast<float>(i), -1000, 64};
    const Vec3 end{70000, 40000.0f + static_cast<float>(i), -64};
    const TraceHit hit = collision_trace(world_, start, end, {20000, 20000, 8}, std::nullopt, true);
    ASSERT_EQ(hit.kind, kHitLevel) << i;
    EXPECT_NEAR(hit.location.z, 8, 0.1f) << i;
    const TraceHit line = collision_trace(world_, start, end, {}, std::nullopt, true);
    EXPECT_TRUE(line.hit()) << i;
    EXPECT_TRUE(collision_overlap_query(world_, {1000, 1000, 0}, {20000, 20000, 8}, std::nullopt)) << i;
  }
  // Past every triangle, and below the model: nothing.
  EXPECT_FALSE(collision_trace(world_, {-5000, -5000, 64}, {-5000, -5000, -64}, {100, 100, 8}, std::nullopt, true).hit());
  EXPECT_FALSE(collision_overlap_query(world_, {-5000, -5000, 0}, {100, 100, 8}, std::nullopt));
}

}  // namespace
}  // namespace qv7::world
