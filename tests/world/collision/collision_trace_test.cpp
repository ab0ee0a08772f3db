// The trace query: its phases and their order, the owner filters, the
// option bytes, the grid walk and hostile sizes.

#include "world/collision/collision_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "support/collision_geometry.h"
#include "world/collision/collision_grid.h"
#include "world/collision/collision_switch_scope.h"
#include "world/collision/sweep_tests.h"
#include "world/collision/visit_stamps.h"

namespace qv7::world {
namespace {

using testing::share;

// The ids differ from one another so that the actor named in a hit tells which geometry stopped
// the trace. The shape has one id as actor and another as owner, which lets a test filter on
// either.
constexpr ObjId kBoxOwner{5};
constexpr ObjId kMoverOwner{12};
constexpr ObjId kShapeActor{21};
constexpr ObjId kShapeOwner{30};

// The sweep runs along +x at y 0 and z 50 with a half size of 10, so a face at x stops its centre
// near x - 10.
const Vec3 kTraceStart{0, 0, 50};
const Vec3 kTraceEnd{1000, 0, 50};
const Vec3 kTraceExtent{10, 10, 10};

// The triangles are built around the local origin, while centre, radius and bounds describe the
// same box in world space. A test that moves the mover has to change the matrix, centre and bounds
// together, or they describe different places.
MeshCollisionModel mover_at(float x, Vec3 half) {
  MeshCollisionModel m;
  for (const testing::Triangle& t : testing::box_triangles(Vec3{} - half, half)) {
    // The result is dereferenced unchecked, so each triangle of the box must yield a primitive; a
    // half size with a zero side is not for this helper.
    m.primitives.push_back(*collision_primitive(t.p0, t.p1, t.p2, kHitActor, kMoverOwner));
  }
  m.owner = kMoverOwner;
  m.centre = {x, 0, 50};
  m.radius = core::vec_length(half);
  // The translation row takes the world point (x, 0, 50) to the local origin. For x = 400 and a
  // half size of 50, the near face at world x 350 becomes local x -50.
  m.world_to_local[3] = {-x, 0, -50, 1};
  m.bounds_min = Vec3{x, 0, 50} - half;
  m.bounds_max = Vec3{x, 0, 50} + half;
  return m;
}

// The half extent puts the cylinder's near side 20 units before x and its height from z 10 to 90,
// across the path of the standard trace. It blocks both columns until a test clears a flag.
ActorShape cylinder_at(float x) {
  ActorShape s;
  s.kind = kShapeCylinder;
  s.actor = kShapeActor;
  s.owner = kShapeOwner;
  s.location = {x, 0, 50};
  s.half_extent = {20, 20, 40};
  s.blocks_actors = true;
  s.blocks_players = true;
  return s;
}

// Geometry along the x axis, one kind per stretch, nearest first: a level
// wall (BSP) at x = 800, triangles owned by kBoxOwner at x = 200, a mover at
// x = 400 and a shape at x = 600; each test moves what it needs.
class CollisionTraceTest : public ::testing::Test {
 protected:
  // The single plane has normal -x and distance -800, which is the plane x = 800 with its front
  // towards the trace's start. With the other geometry gone or filtered out, a trace therefore
  // ends in kHitLevel rather than in a miss.
  CollisionTraceTest() : world_(new_collision_world(share(testing::bsp_chain({testing::plane({-1, 0, 0}, -800)})))) {}

  void add_owned_box(float x, ObjId owner = kBoxOwner) {
    testing::add_triangles(world_, testing::box_triangles({x, -50, 0}, {x + 50, 50, 100}), kHitActor, owner);
  }
  TraceHit trace(Vec3 extent = kTraceExtent, std::optional<ObjId> ignore = std::nullopt, bool shapes = true) {
    return collision_trace(world_, kTraceStart, kTraceEnd, extent, ignore, shapes);
  }

  // Declared before the world, so the switches are already off while the world is built and stay
  // so until after it is destroyed.
  CollisionSwitchScope switches_;
  CollisionWorld world_;
};

// The geometry is added farthest first and then removed nearest first, so each check shows that
// time decides, not insertion or phase order.
TEST_F(CollisionTraceTest, TheEarliestStopWinsWhateverItsPhase) {
  world_.actor_shapes.push_back(cylinder_at(600));
  world_.mesh_models.push_back(mover_at(400, {50, 50, 50}));
  add_owned_box(200);
  EXPECT_EQ(trace().actor, kBoxOwner);
  world_.primitives.clear();
  // The grid refers to triangles by id, so it is emptied together with the list; otherwise it
  // would still name triangles that are gone.
  world_.primitive_grid = {};
  EXPECT_EQ(trace().actor, kMoverOwner);
  world_.mesh_models.clear();
  EXPECT_EQ(trace().actor, kShapeActor);
  world_.actor_shapes.clear();
  const TraceHit level = trace();
  EXPECT_EQ(level.kind, kHitLevel);
  // The wall at 800, less the half size of 10 and a gap of 1/16 kept in front of a BSP surface,
  // gives 789.9375.
  EXPECT_NEAR(level.location.x, 800 - 10 - 1.0f / 16, 1e-3f);
}

TEST_F(CollisionTraceTest, EqualTimesGoToTheEarlierPhaseAndTheEarlierEntry) {
  // Identical geometry in two phases gives bit-identical times.
  const assets::BspModel box = testing::bsp_box({-50, -50, 0}, {50, 50, 100});
  CollisionWorld world = new_collision_world(share(box));
  add_actor_bsp_model(world, ObjId{7}, share(box), true, true, {-50, -50, 0}, {50, 50, 100});
  const Vec3 from{-300, 0, 50}, to{300, 0, 50};
  const TraceHit level = collision_trace(world, from, to, kTraceExtent, std::nullopt, true);
  EXPECT_EQ(level.kind, kHitLevel);
  // With the level gone the actor's copy of the box is hit instead. Its time being exactly equal
  // shows that the first result was a real tie, won by the level's phase.
  world.level_model = nullptr;
  EXPECT_EQ(collision_trace(world, from, to, kTraceExtent, std::nullopt, true).time, level.time);

  // A level triangle and a mover triangle in the same place: the triangle
  // phase comes first. Two owners' triangles in one cell: the first listed.
  CollisionWorld tied = new_collision_world(nullptr);
  MeshCollisionModel mover = mover_at(0, {50, 50, 50});
  // mover_at(0, ...) would place the box around z 50. The matrix, centre and bounds are all reset
  // to the origin, so that the mover's triangles meet the sweep with the same numbers as the world
  // triangles added below.
  mover.world_to_local = core::kMat4Identity;
  mover.centre = {0, 0, 0};
  mover.bounds_min = {-50, -50, -50};
  mover.bounds_max = {50, 50, 50};
  // The mover goes in before the triangles and still loses the tie, so the order of the phases
  // decides and not the order of insertion.
  tied.mesh_models.push_back(mover);
  testing::add_triangles(tied, testing::box_triangles({-50, -50, -50}, {50, 50, 50}), kHitActor, ObjId{8});
  testing::add_triangles(tied, testing::box_triangles({-50, -50, -50}, {50, 50, 50}), kHitActor, ObjId{9});
  const TraceHit first = collision_trace(tied, {-300, 0, 0}, {300, 0, 0}, kTraceExtent, std::nullopt, true);
  EXPECT_EQ(first.actor, ObjId{8});
  tied.primitives.clear();
  tied.primitive_grid = {};
  const TraceHit moved = collision_trace(tied, {-300, 0, 0}, {300, 0, 0}, kTraceExtent, std::nullopt, true);
  EXPECT_EQ(moved.actor, kMoverOwner);
  // An exact comparison on purpose: a time that was merely close would mean the earlier result was
  // not a tie.
  EXPECT_EQ(moved.time, first.time);
}

TEST_F(CollisionTraceTest, OptionBytesChooseThePhases) {
  world_.actor_shapes.push_back(cylinder_at(600));
  world_.mesh_models.push_back(mover_at(400, {50, 50, 50}));
  add_owned_box(200);
  // This model is the nearest of all, at x = 100, so it wins wherever static geometry is tested.
  // When it is skipped, the triangles at 200 are passed as well and the mover at 400 is the first
  // stop.
  add_actor_bsp_model(world_, ObjId{6}, share(testing::bsp_box({100, -50, 0}, {150, 50, 100})), true, true,
                      {100, -50, 0}, {150, 50, 100});
  struct Case {
    std::uint32_t flags;
    bool shapes;
    std::uint32_t kind;
    ObjId actor;
  };
  const Case cases[] = {
      {kTraceFlagActors | kTraceFlagWorld, true, kHitActor, ObjId{6}},
      {kTraceFlagActors, true, kHitActor, kMoverOwner},  // skip_world passes level and static geometry
      {kTraceFlagWorld, true, kHitActor, ObjId{6}},
      {0, true, kHitNothing, {}},
  };
  for (const Case& c : cases) {
    const TraceHit hit =
        collision_trace_with_flags(world_, c.flags, kTraceStart, kTraceEnd, kTraceExtent, std::nullopt);
    EXPECT_EQ(hit.kind, c.kind) << std::hex << c.flags;
    if (hit.hit()) {
      EXPECT_EQ(hit.actor, c.actor) << std::hex << c.flags;
    }
    // The flags must set the options for that one call only. A value left behind would change
    // later traces that go through collision_trace() directly.
    EXPECT_EQ(world_.trace_options.column, 0);
    EXPECT_EQ(world_.trace_options.skip_actors, 0);
    EXPECT_EQ(world_.trace_options.skip_world, 0);
  }
  world_.mesh_models.clear();
  {
    // The three values are column, skip_actors and skip_world. Skipping the world passes the
    // model, the triangles and the level wall, and the mover has just been removed, so the
    // cylinder at 600 is all that can still stop the trace.
    const TraceOptionsScope scope(world_, {0, 0, 1});
    EXPECT_EQ(trace().actor, kShapeActor);
    EXPECT_EQ(trace(kTraceExtent, std::nullopt, false).kind, kHitNothing);  // shapes off: nothing else is left
  }
  EXPECT_EQ(world_.trace_options.skip_world, 0);
}

// Bit 0 of the flags picks the column: clear tests the actors' blocking flag, set tests the
// players'. The shape carries its own pair of flags, while the triangles look theirs up by owner
// in block_flags.
TEST_F(CollisionTraceTest, TheColumnPicksTheBlockingFlag) {
  add_owned_box(200);
  ActorShape shape = cylinder_at(100);
  shape.blocks_players = false;
  world_.actor_shapes.push_back(shape);
  // Blocks actors but not players, like the shape. The player trace thus passes both and reaches
  // the level wall, while the actor trace stops at the nearer shape.
  world_.block_flags[kBoxOwner] = {true, false};
  const std::uint32_t everything = kTraceFlagActors | kTraceFlagWorld;
  EXPECT_EQ(collision_trace_with_flags(world_, everything, kTraceStart, kTraceEnd, kTraceExtent, std::nullopt).actor,
            kShapeActor);
  const TraceHit as_player =
      collision_trace_with_flags(world_, everything | 1, kTraceStart, kTraceEnd, kTraceExtent, std::nullopt);
  EXPECT_EQ(as_player.kind, kHitLevel);
  // The pair is now reversed and the shape removed: the player trace stops at the box and the
  // actor trace goes on to the wall.
  world_.block_flags[kBoxOwner] = {false, true};
  world_.actor_shapes.clear();
  EXPECT_EQ(
      collision_trace_with_flags(world_, everything | 1, kTraceStart, kTraceEnd, kTraceExtent, std::nullopt).actor,
      kBoxOwner);
  EXPECT_EQ(collision_trace_with_flags(world_, everything, kTraceStart, kTraceEnd, kTraceExtent, std::nullopt).kind,
            kHitLevel);
}

TEST_F(CollisionTraceTest, IgnoredAndDisabledOwners) {
  // Everything of the ignored actor is skipped, shapes it owns included;
  // disabled owners lose their triangles and BSP model only.
  enum class What { kTriangles, kModel, kMoverOwner, kShape, kOwnedShape };
  struct Case {
    What what;
    bool ignored_passes;
    bool disabled_passes;
  };
  const Case cases[] = {
      {What::kTriangles, true, true}, {What::kModel, true, true},       {What::kMoverOwner, true, false},
      {What::kShape, true, false},    {What::kOwnedShape, true, false},
  };
  for (const Case& c : cases) {
    // A new world without a level model for each case, so that passing the one piece of geometry
    // shows as no hit at all.
    CollisionWorld world = new_collision_world(nullptr);
    ObjId who = kBoxOwner;
    switch (c.what) {
      case What::kTriangles:
        testing::add_triangles(world, testing::box_triangles({200, -50, 0}, {250, 50, 100}), kHitActor, kBoxOwner);
        break;
      case What::kModel:
        add_actor_bsp_model(world, kBoxOwner, share(testing::bsp_box({200, -50, 0}, {250, 50, 100})), true, true,
                            {200, -50, 0}, {250, 50, 100});
        break;
      case What::kMoverOwner:
        world.mesh_models.push_back(mover_at(400, {50, 50, 50}));
        who = kMoverOwner;
        break;
      case What::kShape:
        world.actor_shapes.push_back(cylinder_at(600));
        who = kShapeActor;
        break;
      case What::kOwnedShape:
        world.actor_shapes.push_back(cylinder_at(600));
        // The same cylinder as in the case before, but filtered by its owner's id instead of its
        // actor's.
        who = kShapeOwner;
        break;
    }
    const int what = static_cast<int>(c.what);
    // The unfiltered trace must hit first; without that, a later miss would prove nothing about
    // the filter. Ignoring the unrelated id 99 below must leave the hit in place too.
    EXPECT_TRUE(collision_trace(world, kTraceStart, kTraceEnd, kTraceExtent, std::nullopt, true).hit()) << what;
    EXPECT_EQ(collision_trace(world, kTraceStart, kTraceEnd, kTraceExtent, who, true).hit(), !c.ignored_passes) << what;
    EXPECT_TRUE(collision_trace(world, kTraceStart, kTraceEnd, kTraceExtent, ObjId{99}, true).hit()) << what;
    world.disabled_owners.insert(who);
    EXPECT_EQ(collision_trace(world, kTraceStart, kTraceEnd, kTraceExtent, std::nullopt, true).hit(),
              !c.disabled_passes)
        << what;
  }
}

TEST_F(CollisionTraceTest, TheShapeSkipOwnerIsPassedThrough) {
  world_.actor_shapes.push_back(cylinder_at(600));
  // The value is matched against the shape's actor here: it is 21, the cylinder's actor, not its
  // owner 30. The trace passes the cylinder and ends at the wall.
  world_.shape_skip_owner = kShapeActor;
  EXPECT_EQ(trace().kind, kHitLevel);
}

TEST_F(CollisionTraceTest, ALineOrAnExtentChoosesModelOrTriangles) {
  // kBoxOwner's triangles are a box from x = 200, its BSP model a box from 300.
  add_owned_box(200);
  add_actor_bsp_model(world_, kBoxOwner, share(testing::bsp_box({300, -50, 0}, {350, 50, 100})), true, false,
                      {300, -50, 0}, {350, 50, 100});
  struct Case {
    const char* what;
    bool no_models;
    Vec3 extent;
    float stop_x;
  };
  // The stop tells which geometry was tested: 199.96875 for the line, 289.9375 for the model and
  // 189.96875 for the triangles with an extent. The gap is 1/32 before a triangle and 1/16 before
  // a model. In the second case the sweep passes the owner's nearer triangles altogether.
  const Case cases[] = {
      {"line: triangles", false, {}, 200 - 1.0f / 32},
      {"extent: the model", false, kTraceExtent, 300 - 10 - 1.0f / 16},
      {"extent without models: triangles", true, kTraceExtent, 200 - 10 - 1.0f / 32},
  };
  for (const Case& c : cases) {
    // Overrides the fixture's switches for one case. The scope also drops the cached switch reads,
    // without which the query could go on using the previous case's setting.
    CollisionSwitchScope scope({.no_models = c.no_models});
    const TraceHit hit = trace(c.extent);
    ASSERT_EQ(hit.actor, kBoxOwner) << c.what;
    EXPECT_NEAR(hit.location.x, c.stop_x, 1e-3f) << c.what;
  }
}

TEST_F(CollisionTraceTest, BakedBoundsIgnoreTheOwnerOnlyForStartsStrictlyInside) {
  add_owned_box(200);
  const std::vector<ObjId> owners = {kBoxOwner};
  // Called for the bounds it leaves in the world, here x from 200 to 250. It has to come after the
  // triangles are added, since they are what it measures.
  actor_collision_bounds(world_, owners);
  struct Case {
    float start_x;
    bool ignored;
  };
  // From inside the box the +x face would be hit on the way out; from its
  // -x face the face itself stops the sweep at once.
  for (const Case& c : {Case{200, false}, Case{200.5f, true}, Case{225, true}}) {
    // A start at 200 lies on the bounds and does not count as inside, so the box is hit; 200.5 and
    // 225 do count, and the line runs on to the level wall.
    const TraceHit hit = collision_trace(world_, {c.start_x, 0, 50}, {1000, 0, 50}, {}, std::nullopt, false);
    ASSERT_TRUE(hit.hit());
    EXPECT_EQ(hit.kind, c.ignored ? kHitLevel : kHitActor) << c.start_x;
  }
}

TEST_F(CollisionTraceTest, WrappedVisitStampsAreCleared) {
  add_owned_box(200);
  VisitStamps& stamps = primitive_visit_stamps();
  // The stamps live outside the world and are shared by queries, so the counter is set explicitly;
  // the next trace then takes stamp 1.
  stamps.set_counter(0);
  ASSERT_EQ(trace().actor, kBoxOwner);  // every triangle met now holds stamp 1
  // The next step overflows. If the old stamps of 1 survived, the box's triangles would look
  // already visited and the trace would miss them and stop at the wall.
  stamps.set_counter(std::numeric_limits<std::uint32_t>::max());
  EXPECT_EQ(trace().actor, kBoxOwner);  // the counter wraps to 1: stale stamps must be gone
  // The counter ends at 1 and not at 0, so a wrap skips the value 0.
  EXPECT_EQ(stamps.counter(), 1u);
}

TEST(GridCellsAlongSweep, Cases) {
  using Cells = std::vector<GridCell>;
  struct Case {
    const char* what;
    float sx, sy, ex, ey, rx, ry;
    Cells cells;
  };
  // Cells are 64 units wide and coordinates are floored, so -130 falls in cell -3. Columns come in
  // rising x and rows in rising y, even when the sweep runs towards -x. In the plain diagonal,
  // column 0 covers y from 0 to 64 and so takes rows 0 and 1, while column 2 is touched at 128
  // alone and takes row 2.
  const Case cases[] = {
      {"zero length", 10, 10, 10, 10, 0, 0, {{0, 0}}},
      {"zero length with radii", 10, 10, 10, 10, 60, 0, {{-1, 0}, {0, 0}, {1, 0}}},
      {"pure y motion", 10, 10, 10, 200, 0, 0, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
      {"negative coordinates", -10, -70, -130, -70, 0, 0, {{-3, -2}, {-2, -2}, {-1, -2}}},
      {"diagonal", 0, 0, 128, 128, 0, 0, {{0, 0}, {0, 1}, {1, 1}, {1, 2}, {2, 2}}},
      {"diagonal widened",
       0,
       0,
       128,
       128,
       1,
       1,
       {{-1, -1}, {-1, 0}, {0, -1}, {0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 2}, {2, 1}, {2, 2}}},
      {"radius past a column's edge", 63, 5, 63, 5, 2, 0, {{0, 0}, {1, 0}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(grid_cells_along_sweep(c.sx, c.sy, c.ex, c.ey, c.rx, c.ry), c.cells) << c.what;
  }
}

TEST(GridCellsAlongSweep, TheOccupiedCellWalkMatchesTheEnumeration) {
  CellLists grid;
  testing::SceneRandom random(7);
  for (int i = 0; i < 300; ++i) {
    // The 300 ids fall on 40 by 40 cells, from -20 to 19 a side, which leaves most cells empty and
    // lets some hold several ids.
    grid[GridCell{static_cast<std::int32_t>(random.next() % 40) - 20,
                  static_cast<std::int32_t>(random.next() % 40) - 20}]
        .push_back(static_cast<std::uint32_t>(i));
  }
  for (int i = 0; i < 200; ++i) {
    // The ends range to 1500 while the occupied cells end at 1280, so sweeps can start, end or lie
    // outside them.
    const SweepCells sweep(random.uniform(-1500, 1500), random.uniform(-1500, 1500), random.uniform(-1500, 1500),
                           random.uniform(-1500, 1500), random.uniform(0, 100), random.uniform(0, 100));
    std::vector<WalkedCell> walked;
    grid_lists_along_sweep(grid, sweep, walked);
    std::vector<WalkedCell> enumerated;
    // The reference answer: step through the cells of the sweep, look each one up and keep those
    // that are occupied, in the order met.
    sweep.for_each([&](GridCell c) {
      if (const auto it = grid.find(c); it != grid.end()) enumerated.push_back({c, &it->second});
    });
    // The sizes must match before the loop, which indexes both vectors by the length of the first.
    ASSERT_EQ(walked.size(), enumerated.size()) << i;
    for (std::size_t k = 0; k < walked.size(); ++k) {
      EXPECT_EQ(walked[k].cell, enumerated[k].cell) << i;
      // These are pointers, so the walk must return the grid's own lists and not equal copies. The
      // grid must not change while either vector is in use.
      EXPECT_EQ(walked[k].ids, enumerated[k].ids) << i;
    }
  }
}

TEST(HostileSizes, FinishAtOnceAndStopWhereModestOnesDo) {
  CollisionSwitchScope switches;
  CollisionWorld world = new_collision_world(nullptr);
  testing::add_triangles(world, testing::box_triangles({500, -50, 0}, {510, 50, 100}));
  testing::add_triangles(world, testing::floor_triangles(-1000, -1000, 1000, 1000, 0));
  add_collision_triangle(world, {-1e30f, -1e30f, -500}, {1e30f, -1e30f, -500}, {0, 1e30f, -500}, kHitLevel, {});
  // Only the triangle of 1e30 units is kept as wide; the floor of 2000 units spans about 32 cells
  // a side and is not.
  ASSERT_EQ(std::count_if(world.primitive_grid.entries.begin(), world.primitive_grid.entries.end(),
                          [](const GridEntry& e) { return e.wide; }),
            1);

  const TraceHit modest = collision_trace(world, {0, 0, 50}, {1000, 0, 50}, {}, std::nullopt, true);
  const TraceHit far = collision_trace(world, {0, 0, 50}, {1e30f, 0, 50}, {}, std::nullopt, true);
  ASSERT_EQ(modest.kind, kHitLevel);
  ASSERT_EQ(far.kind, kHitLevel);
  EXPECT_NEAR(modest.location.x, 500 - 1.0f / 32, 1e-4f);
  // The hit lies at about 5e-28 of the longer path, and the stop must still come out at the same
  // place, within a looser tolerance.
  EXPECT_NEAR(far.location.x, modest.location.x, 1e-3f);

  // A radius of 1e9 reaches the box's top from above the origin.
  const TraceHit wide = collision_trace(world, {0, 0, 200}, {0, 0, 100}, {1e9f, 1e9f, 1}, std::nullopt, true);
  // The box's top is at z 100 and the half height is 1, so the sweep meets it near z 101, just
  // before its end. The floor at z 0 stays out of reach.
  EXPECT_TRUE(wide.hit());
  // Millions of columns without a row between them.
  EXPECT_FALSE(collision_trace(world, {0, 0, 200}, {0, 0, 300}, {1e9f, -1e9f, 1}, std::nullopt, true).hit());
}

}  // namespace
}  // namespace qv7::world
