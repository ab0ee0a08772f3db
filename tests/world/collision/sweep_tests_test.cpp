// The sweep tests against single pieces of geometry: triangles, BSP models,
// mover models, actor shapes and actor cylinders.

#include "world/collision/sweep_tests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "support/collision_geometry.h"
#include "world/collision/collision_switch_scope.h"

namespace qv7::world {
namespace {

using testing::share;

// The gap that triangle and shape sweeps keep before a surface. BSP sweeps end up with twice this,
// and actor cylinder sweeps with none.
constexpr float kSkin = 1.0f / 32;
constexpr float kSweepTolerance = 1e-4f;

// What a sweep should answer: nothing, or a stop with this time and normal.
struct SweepExpect {
  // A default-constructed value means a miss, so cases that expect no hit just write {}.
  bool hit = false;
  float time = 0;
  Vec3 normal;
};

// Besides time and normal, this checks that the location is the point of the sweep at the reported
// time. The early return keeps a miss from being compared field by field, and a failed ASSERT
// leaves only this helper, so the calling loop goes on with its next case.
void expect_sweep(const TraceHit& got, const SweepExpect& want, Vec3 start, Vec3 end, const std::string& what) {
  ASSERT_EQ(got.hit(), want.hit) << what;
  if (!want.hit) return;
  EXPECT_NEAR(got.time, want.time, kSweepTolerance) << what;
  EXPECT_NEAR(got.normal.x, want.normal.x, kSweepTolerance) << what;
  EXPECT_NEAR(got.normal.y, want.normal.y, kSweepTolerance) << what;
  EXPECT_NEAR(got.normal.z, want.normal.z, kSweepTolerance) << what;
  const Vec3 at = start + (end - start) * got.time;
  EXPECT_NEAR(got.location.x, at.x, kSweepTolerance) << what;
  EXPECT_NEAR(got.location.y, at.y, kSweepTolerance) << what;
  EXPECT_NEAR(got.location.z, at.z, kSweepTolerance) << what;
}

// The order of the points sets the direction of the normal, as the cross product of the first two
// edges. The default kind and owner are the ones the sweep cases look for in the hit.
CollisionPrimitive test_triangle(Vec3 p0, Vec3 p1, Vec3 p2, std::uint32_t kind = kHitActor, ObjId owner = ObjId{6}) {
  return *collision_primitive(p0, p1, p2, kind, owner);
}

TEST(TriangleSweep, Cases) {
  // A right triangle in the plane z = 0, facing up, hypotenuse x + y = 100.
  const CollisionPrimitive tri = test_triangle({0, 0, 0}, {100, 0, 0}, {0, 100, 0});
  struct Case {
    const char* what;
    Vec3 start, end, extent;
    SweepExpect expect;
  };
  // The line down has 10 of its 20 units to the plane, less the skin: (10 - 1/32) / 20, about
  // 0.498. A half height of 10 lifts the plane to z = 10, so a start at z = 30 has 20 units to go,
  // and one at 9.5 is slightly inside and stops at time 0. At 8.9 it is too deep and the triangle
  // is ignored. A point exactly on the hypotenuse still counts as inside.
  const Case cases[] = {
      {"line down", {20, 20, 10}, {20, 20, -10}, {}, {true, (10 - kSkin) / 20, {0, 0, 1}}},
      {"line up hits the other face", {20, 20, -10}, {20, 20, 10}, {}, {true, (10 - kSkin) / 20, {0, 0, -1}}},
      {"cylinder lands on its half height",
       {20, 20, 30},
       {20, 20, 0},
       {5, 5, 10},
       {true, (20 - kSkin) / 30, {0, 0, 1}}},
      {"start 0.5 inside the widened plane", {20, 20, 9.5f}, {20, 20, 0}, {5, 5, 10}, {true, 0, {0, 0, 1}}},
      {"start 1.1 inside passes", {20, 20, 8.9f}, {20, 20, 0}, {5, 5, 10}, {}},
      {"moving away from inside", {20, 20, 9.5f}, {20, 20, 30}, {5, 5, 10}, {}},
      {"end short of the plane", {20, 20, 30}, {20, 20, 10.5f}, {5, 5, 10}, {}},
      {"line grazing the hypotenuse", {50, 50, 10}, {50, 50, -10}, {}, {true, (10 - kSkin) / 20, {0, 0, 1}}},
      {"line just outside it", {50.01f, 50, 10}, {50.01f, 50, -10}, {}, {}},
      // Beyond a corner: 70.71 from (100, 0); only the edge distance reaches.
      {"radius 71 reaches the corner",
       {150, -50, 10},
       {150, -50, -10},
       {71, 71, 0},
       {true, (10 - kSkin) / 20, {0, 0, 1}}},
      {"radius 70 does not", {150, -50, 10}, {150, -50, -10}, {70, 70, 0}, {}},
  };
  for (const Case& c : cases) {
    const TraceHit hit = triangle_cylinder_sweep(tri, c.start, c.end, c.extent);
    expect_sweep(hit, c.expect, c.start, c.end, c.what);
    if (hit.hit()) {
      EXPECT_EQ(hit.kind, kHitActor);
      EXPECT_EQ(hit.actor, ObjId{6});
    }
  }
}

TEST(TriangleSweep, SidewaysExtentWidensASlopedPlane) {
  // A wall x = 0 facing -x: a cylinder of radius 25 stops 25 + 1/32 short.
  const CollisionPrimitive wall = test_triangle({0, -100, -100}, {0, -100, 100}, {0, 100, 0}, kHitLevel, {});
  // Confirms the winding first, so that a wall facing the wrong way is not mistaken for a sweep
  // error.
  ASSERT_NEAR(wall.normal.x, -1, 1e-6f);
  // Only the 25 along the normal counts here; the 10 and 44 lie in the plane of the wall and must
  // not change the stop.
  const TraceHit hit = triangle_cylinder_sweep(wall, {-100, 0, 0}, {100, 0, 0}, {25, 10, 44});
  ASSERT_TRUE(hit.hit());
  EXPECT_NEAR(hit.location.x, -25 - kSkin, kSweepTolerance);
  EXPECT_EQ(hit.kind, kHitLevel);
}

class BspSweepTest : public ::testing::Test {
 protected:
  // Held as a member so that it lasts for the whole of each test; a test that needs other switches
  // opens its own scope inside it.
  CollisionSwitchScope switches_;
};

TEST_F(BspSweepTest, ALineStopsOneSixteenthShortOfTheFaceItEnters) {
  const assets::BspModel box = testing::bsp_box({-50, -50, -50}, {50, 50, 50});
  const TraceHit hit = bsp_sweep(box, {-100, 0, 0}, {100, 0, 0}, {});
  ASSERT_EQ(hit.kind, kHitLevel);
  // The far-side split keeps 1/32 off the plane, the pull-back another 1/32.
  EXPECT_NEAR(hit.location.x, -50 - 1.0f / 16, kSweepTolerance);
  EXPECT_NEAR(hit.normal.x, -1, 1e-6f);

  // Falling onto the top face, the extent along z is what widens the plane: the centre stops at 50
  // + 44 + 1/16 = 94.0625.
  const TraceHit down = bsp_sweep(box, {0, 0, 200}, {0, 0, 0}, {25, 25, 44});
  ASSERT_EQ(down.kind, kHitLevel);
  EXPECT_NEAR(down.location.z, 50 + 44 + 1.0f / 16, kSweepTolerance);
  EXPECT_NEAR(down.normal.z, 1, 1e-6f);

  // The line passes 30 units beside the face at y = 50, so it misses, while an extent of 31 just
  // reaches the box.
  EXPECT_FALSE(bsp_sweep(box, {-100, 80, 0}, {100, 80, 0}, {}).hit());
  EXPECT_TRUE(bsp_sweep(box, {-100, 80, 0}, {100, 80, 0}, {31, 31, 0}).hit());
}

TEST_F(BspSweepTest, NotSolidSurfacesLetSweepsPass) {
  struct Case {
    std::uint32_t flags;
    bool not_solid_solid;
    bool hit;
  };
  // The switch makes not-solid surfaces stop sweeps again, but has no effect on those flagged as
  // neither solid nor drawn.
  const Case cases[] = {
      {0, false, true},
      {assets::kPolyFlagNotSolid, false, false},
      {assets::kPolyFlagNotSolid, true, true},
      {assets::kPolyFlagNeitherSolidNorDrawn, false, false},
      {assets::kPolyFlagNeitherSolidNorDrawn, true, false},
  };
  for (const Case& c : cases) {
    // Opened inside the loop so that the switches of one case do not outlast it.
    CollisionSwitchScope scope({.not_solid_solid = c.not_solid_solid});
    const assets::BspModel box = testing::bsp_box({-50, -50, -50}, {50, 50, 50}, c.flags);
    EXPECT_EQ(bsp_sweep(box, {-100, 0, 0}, {100, 0, 0}, {}).hit(), c.hit)
        << std::hex << c.flags << " switch " << c.not_solid_solid;
  }
}

TEST_F(BspSweepTest, SolidStartsStopAtOnceWithTheNormalHandedDown) {
  const assets::BspModel box = testing::bsp_box({-50, -50, -50}, {50, 50, 50});
  struct Case {
    const char* what;
    Vec3 start, end;
    Vec3 normal;
  };
  // The last start is 0.01 outside the face, less than the 1/32 skin, and so already counts as
  // touching.
  const Case cases[] = {
      {"deep inside: the root's normal", {0, 0, 0}, {10, 0, 0}, {0, 0, 1}},
      {"leaving: the root's normal", {0, 0, 0}, {100, 0, 0}, {0, 0, 1}},
      // Outside by less than the skin: the split of the -x face hands its
      // normal down to the solid leaf at time 0.
      {"within the skin of a face", {-50.01f, 0, 0}, {100, 0, 0}, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    const TraceHit hit = bsp_sweep(box, c.start, c.end, {});
    ASSERT_TRUE(hit.hit()) << c.what;
    // At time 0 the location is the start itself, with no interpolation to round it, so exact
    // comparison is right here.
    EXPECT_EQ(hit.time, 0.0f) << c.what;
    EXPECT_EQ(hit.location, c.start) << c.what;
    EXPECT_EQ(hit.normal, c.normal) << c.what;
  }
}

TEST_F(BspSweepTest, AnEarlierBestIsOnlyReplacedByAStrictlyEarlierStop) {
  const assets::BspModel box = testing::bsp_box({-50, -50, -50}, {50, 50, 50});
  const Vec3 start{-100, 0, 0}, end{100, 0, 0};
  const TraceHit fresh = bsp_sweep(box, start, end, {});
  ASSERT_TRUE(fresh.hit());

  // The +y normal and actor 9 serve as markers: a sweep along x into this box would write a -x
  // normal, so a replaced hit is easy to tell.
  TraceHit earlier{kHitActor, ObjId{9}, fresh.time * 0.5f, {}, {0, 1, 0}};
  bsp_cylinder_trace(box, 0, 0, 1, start, end, start, end, {}, {0, 0, 1}, earlier);
  EXPECT_EQ(earlier.actor, ObjId{9});
  EXPECT_EQ(earlier.normal, (Vec3{0, 1, 0}));

  // An equal time must not replace the hit, so of two stops at the same time the first one found
  // is kept.
  TraceHit same{kHitActor, ObjId{9}, fresh.time, {}, {0, 1, 0}};
  bsp_cylinder_trace(box, 0, 0, 1, start, end, start, end, {}, {0, 0, 1}, same);
  EXPECT_EQ(same.normal, (Vec3{0, 1, 0}));

  // The fresh stop is at x = -50.0625, a time of about 0.25, so it beats 0.9.
  TraceHit later{kHitActor, ObjId{9}, 0.9f, {}, {0, 1, 0}};
  bsp_cylinder_trace(box, 0, 0, 1, start, end, start, end, {}, {0, 0, 1}, later);
  EXPECT_EQ(later.kind, kHitLevel);
  EXPECT_EQ(later.actor, ObjId{9});  // the actor field is left alone
  EXPECT_EQ(later.time, fresh.time);
}

TEST_F(BspSweepTest, MalformedNodeListsEndWithADefinedAnswer) {
  // A link past the list is a leaf: behind the ground is solid.
  const TraceHit past = bsp_sweep(testing::bsp_child_past_count(), {0, 0, 10}, {0, 0, -10}, {});
  ASSERT_TRUE(past.hit());
  EXPECT_NEAR(past.location.z, 1.0f / 16, kSweepTolerance);
  // A cycle and a shared child use up the walk's node budget before they
  // reach the ground: the rest counts as empty.
  EXPECT_FALSE(bsp_sweep(testing::bsp_cycle(), {0, 0, 5}, {0, 0, -20}, {}).hit());
  // The sweep before falls from z = 5 to -20 and this one stays level at 5; both walks have to
  // end, and without a hit.
  EXPECT_FALSE(bsp_sweep(testing::bsp_cycle(), {-100, 0, 5}, {100, 0, 5}, {}).hit());
  EXPECT_FALSE(bsp_sweep(testing::bsp_shared_children(), {-10, 0, 10}, {10, 0, -10}, {}).hit());
}

TEST_F(BspSweepTest, ALongValidChainNeedsNoDeepStack) {
  // 200,000 planes with the start behind them, then the ground: the walk
  // goes down the whole chain.
  std::vector<assets::Plane> planes(200000, testing::plane({0, 0, 1}, 1000));
  // The sweep runs from z = 10 to -10, behind every plane at 1000, so only the last node can stop
  // it. A hit at 1/16 shows that the walk got there, and that the node budget which cuts off
  // cycles leaves room for a valid chain of this length.
  planes.back() = testing::plane({0, 0, 1}, 0);
  const TraceHit hit = bsp_sweep(testing::bsp_chain(planes), {0, 0, 10}, {0, 0, -10}, {});
  ASSERT_TRUE(hit.hit());
  EXPECT_NEAR(hit.location.z, 1.0f / 16, kSweepTolerance);
}

// A mover model at (1000, 0, 0): its triangles a box of half size 50, its
// BSP a box of half size 30, the BSP used for extent traces only.
MeshCollisionModel test_mover_model() {
  MeshCollisionModel m;
  for (const testing::Triangle& t : testing::box_triangles({-50, -50, -50}, {50, 50, 50})) {
    m.primitives.push_back(test_triangle(t.p0, t.p1, t.p2, kHitActor, ObjId{12}));
  }
  // The two sizes differ so that the stop position alone tells which geometry was used. The last
  // two arguments choose the BSP for extent traces and not for line traces.
  set_model_bsp(m, share(testing::bsp_box({-30, -30, -30}, {30, 30, 30})), true, false);
  m.owner = ObjId{12};
  m.centre = {1000, 0, 0};
  // Large enough to enclose the corners of the triangle box, which lie 50 * sqrt(3), about 86.6,
  // from the centre.
  m.radius = 87;
  // The translation sits in the last row: the world point (950, 0, 0) becomes (-50, 0, 0), on the
  // -x face of the triangle box.
  m.world_to_local[3] = {-1000, 0, 0, 1};
  m.bounds_min = {950, -50, -50};
  m.bounds_max = {1050, 50, 50};
  return m;
}

TEST(MeshModelTrace, TheUseFlagAndTheSwitchesChooseBspOrTriangles) {
  struct Case {
    const char* what;
    CollisionSwitchState switches;
    Vec3 extent;
    float stop_x;
  };
  // With an extent of 10 the BSP face at 970 stops the sweep at 959.9375 and the triangle face at
  // 950 stops it at 939.96875. Either switch alone is enough to send an extent trace back to the
  // triangles.
  const Case cases[] = {
      {"line: triangles", {}, {}, 950 - kSkin},
      {"extent: BSP", {}, {10, 10, 10}, 970 - 10 - 1.0f / 16},
      {"extent without mover models: triangles", {.no_mover_models = true}, {10, 10, 10}, 950 - 10 - kSkin},
      {"extent without models: triangles", {.no_models = true}, {10, 10, 10}, 950 - 10 - kSkin},
  };
  const MeshCollisionModel model = test_mover_model();
  for (const Case& c : cases) {
    CollisionSwitchScope scope(c.switches);
    const TraceHit hit = trace_mesh_model(model, {800, 0, 0}, {1200, 0, 0}, c.extent);
    ASSERT_EQ(hit.kind, kHitActor) << c.what;
    EXPECT_EQ(hit.actor, ObjId{12}) << c.what;
    // Floats just below 1000 are about 0.00006 apart, so the usual tolerance of 0.0001 would leave
    // room for hardly more than one rounding step.
    EXPECT_NEAR(hit.location.x, c.stop_x, 1e-3f) << c.what;
    EXPECT_NEAR(hit.normal.x, -1, 1e-6f) << c.what;
  }
  CollisionSwitchScope scope;
  EXPECT_FALSE(trace_mesh_model(model, {800, 200, 0}, {1200, 200, 0}, {}).hit());
}

TEST(MeshModelTrace, LocalNormalsTurnIntoTheWorld) {
  // Roll a quarter turn: the rows of the placement from pitch 0, yaw 0,
  // roll 16384, with sine and cosine as floats.
  const float roll = 16384 * (6.2831855f / 65536);
  const float sr = std::sin(roll), cr = std::cos(roll);
  MeshCollisionModel model;
  model.owner = ObjId{3};
  // With a sine of 1 and a cosine of nearly 0, the last row is (0, 1, 0). The local normal (0, 0,
  // 1) picks out that row, so it points along +y in the world.
  model.local_to_world = {{{1, 0, 0, 0}, {0, cr, -sr, 0}, {0, sr, cr, 0}}};
  const TraceHit local{kHitLevel, ObjId{}, 0.25f, {}, {0, 0, 1}};
  // Only the time and the normal are taken from the local hit. The location is worked out again
  // from the world ends, a quarter of (8, 4, 0), and the kind and actor come from the model.
  const TraceHit hit = mesh_hit_to_world(model, {0, 0, 0}, {8, 4, 0}, local);
  EXPECT_EQ(hit.kind, kHitActor);
  EXPECT_EQ(hit.actor, ObjId{3});
  EXPECT_EQ(hit.time, 0.25f);
  EXPECT_EQ(hit.location, (Vec3{2, 1, 0}));
  EXPECT_NEAR(hit.normal.x, 0, 1e-6f);
  EXPECT_NEAR(hit.normal.y, 1, 1e-6f);
  EXPECT_NEAR(hit.normal.z, 0, 1e-6f);
  EXPECT_NEAR(core::vec_length(hit.normal), 1, 1e-6f);

  model.local_to_world = {};  // no rotation to speak of: no normal either
  EXPECT_EQ(mesh_hit_to_world(model, {0, 0, 0}, {8, 4, 0}, local).normal, (Vec3{0, 0, 0}));
}

// Each half extent belongs to the axis at the same index, so turning the axes turns the lengths
// with them.
ActorShape test_box_shape(std::array<Vec3, 3> axes, std::array<float, 3> half) {
  ActorShape s;
  s.kind = kShapeBox;
  s.axes = axes;
  s.half_extent = half;
  s.actor = ObjId{21};
  return s;
}

TEST(ShapeSweep, OrientedBoxes) {
  const ActorShape box = test_box_shape({Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}, {50, 50, 50});
  // Turned a quarter turn about z: thin (10) along world x.
  const ActorShape turned = test_box_shape({Vec3{0, 1, 0}, Vec3{-1, 0, 0}, Vec3{0, 0, 1}}, {50, 10, 10});
  struct Case {
    const char* what;
    const ActorShape& shape;
    Vec3 start, end, extent;
    SweepExpect expect;
  };
  // The -x face is 50 of 200 units away, a time of 0.25, and an extent of 10 brings that to 0.2.
  // The turned box is only 10 thick along x, so the gap is 90 and the time 0.45. From inside, the
  // normal is that of the nearest face: at (40, -45) the y face is 5 away and the x face 10, so -y
  // wins. A tie goes to the earlier axis, and a sweep heading outward is let go.
  const Case cases[] = {
      {"line into the -x face", box, {-100, 0, 0}, {100, 0, 0}, {}, {true, 0.25f - kSkin / 200, {-1, 0, 0}}},
      {"extent widens the faces", box, {-100, 0, 0}, {100, 0, 0}, {10, 10, 10}, {true, 0.2f - kSkin / 200, {-1, 0, 0}}},
      {"turned box: its y axis faces the mover",
       turned,
       {-100, 0, 0},
       {100, 0, 0},
       {},
       {true, 0.45f - kSkin / 200, {-1, 0, 0}}},
      {"inside, leaving", box, {40, 0, 0}, {100, 0, 0}, {}, {}},
      {"inside, going deeper: least penetration", box, {40, 0, 0}, {30, 0, 0}, {}, {true, 0, {1, 0, 0}}},
      {"inside, equal depths: the first axis", box, {40, 40, 0}, {30, 30, 0}, {}, {true, 0, {1, 0, 0}}},
      {"inside, y strictly shallower", box, {40, -45, 0}, {30, -30, 0}, {}, {true, 0, {0, -1, 0}}},
      {"beside the box", box, {-100, 60, 0}, {100, 60, 0}, {}, {}},
      {"parallel and outside a slab", box, {-100, 0, 70}, {100, 0, 70}, {}, {}},
  };
  for (const Case& c : cases) {
    const TraceHit hit = shape_sweep(c.shape, c.start, c.end, c.extent);
    expect_sweep(hit, c.expect, c.start, c.end, c.what);
    if (hit.hit()) {
      EXPECT_EQ(hit.actor, ObjId{21});
    }
  }
}

TEST(ShapeSweep, VerticalCylinders) {
  ActorShape cylinder;
  cylinder.kind = kShapeCylinder;
  cylinder.location = {0, 0, 0};
  cylinder.half_extent = {20, 20, 40};
  cylinder.actor = ObjId{22};
  struct Case {
    const char* what;
    Vec3 start, end, extent;
    SweepExpect expect;
  };
  // The skin is taken off along the path, so it is divided by the length of the sweep, as in 107.7
  // for the slanted move. That move crosses z = 40 at x = -6, within the radius of 20, and lands
  // on the top. The steeper sideways one crosses it at x = -40, outside the radius, and meets the
  // side later at x = -20, time 0.8. A start inside with no movement is no hit.
  const Case cases[] = {
      {"straight down onto the top", {0, 0, 100}, {0, 0, 0}, {}, {true, 0.6f - kSkin / 100, {0, 0, 1}}},
      {"up into the bottom", {5, 0, -100}, {5, 0, 0}, {}, {true, 0.6f - kSkin / 100, {0, 0, -1}}},
      {"across into the side", {-100, 0, 0}, {100, 0, 0}, {10, 10, 10}, {true, 0.35f - kSkin / 200, {-1, 0, 0}}},
      {"slanting down onto the top", {-30, 0, 100}, {10, 0, 0}, {}, {true, 0.6f - kSkin / 107.70330f, {0, 0, 1}}},
      {"slanting down past the top onto the side",
       {-100, 0, 100},
       {0, 0, 0},
       {},
       {true, 0.8f - kSkin / 141.42136f, {-1, 0, 0}}},
      {"beside it", {-100, 31, 0}, {100, 31, 0}, {10, 10, 10}, {}},
      {"above it", {-100, 0, 60}, {100, 0, 60}, {10, 10, 10}, {}},
      {"standing inside", {0, 0, 0}, {0, 0, 0}, {}, {}},
  };
  for (const Case& c : cases) {
    const TraceHit hit = shape_sweep(cylinder, c.start, c.end, c.extent);
    expect_sweep(hit, c.expect, c.start, c.end, c.what);
    if (hit.hit()) {
      EXPECT_EQ(hit.actor, ObjId{22});
    }
  }
}

TEST(ActorCylinderSweep, Cases) {
  const Vec3 centre{0, 0, 0};
  struct Case {
    const char* what;
    Vec3 start, end, extent;
    SweepExpect expect;
  };
  // No skin is taken off here: a radius of 20 + 10 leaves 70 of 200 units, exactly 0.35. A start
  // 0.01 outside the side counts as touching and stops at time 0, but only if the move goes inward
  // by enough; sliding along the side or creeping in by 0.001 passes.
  const Case cases[] = {
      // Extent x alone widens the radius (20 + 10); y plays no part.
      {"side, extent x", {-100, 0, 0}, {100, 0, 0}, {10, 50, 0}, {true, 0.35f, {-1, 0, 0}}},
      {"side, extent y ignored", {-100, 0, 0}, {100, 0, 0}, {50, 10, 0}, {true, 0.15f, {-1, 0, 0}}},
      {"onto the top", {0, 0, 100}, {0, 0, 0}, {0, 0, 10}, {true, 0.5f, {0, 0, 1}}},
      {"touching and moving in", {-20.01f, 0, 0}, {-10, 0, 0}, {}, {true, 0, {-1, 0, 0}}},
      {"touching and moving along", {-20.01f, 0, 0}, {-20.01f, 10, 0}, {}, {}},
      {"touching and creeping in", {-20.01f, 0, 0}, {-20.009f, 0, 0}, {}, {}},
      {"missing it", {-100, 25, 0}, {100, 25, 0}, {}, {}},
      {"below it, level", {-100, 0, -50}, {100, 0, -50}, {}, {}},
  };
  for (const Case& c : cases) {
    // The cylinder is given only as a centre, a radius of 20 and a half height of 40, so its top
    // is at z = 40 and its bottom at -40.
    const TraceHit hit = actor_cylinder_sweep(centre, 20, 40, c.start, c.end, c.extent);
    expect_sweep(hit, c.expect, c.start, c.end, c.what);
    if (hit.hit()) {
      // The sweep is not told whose cylinder it is, so it reports a level hit rather than an actor
      // hit.
      EXPECT_EQ(hit.kind, kHitLevel) << c.what;
    }
  }
}

}  // namespace
}  // namespace qv7::world
