// Floor finding: the plain trace, the narrower and the lifted retries beside
// walls and over edges, the ground probe's verdict and the debug lines.

#include "world/physics/find_floor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "core/env.h"
#include "support/scoped_env.h"
#include "world/physics/physics_world.h"

namespace qv7::world {
namespace {

using script::ObjId;


TEST(FindFloor, OnTheLevelGround) {
  const struct {
    const char* what;
    Vec3 at;
    std::uint32_t kind;
    float time;
  } cases[] = {
      {"in reach", {100, 0, 100}, kHitLevel, (100 - kPawnHeight - kBspSkin) / 100},
      {"out of reach", {100, 0, 200}, kHitNothing, 0},
      // 0.01 into the wall: the wall answers at time 0, the cylinder 2
      // thinner finds the ground.
      {"pressed into the wall", {kWallX - kPawnRadius + 0.01f, 0, 50}, kHitLevel, (50 - kPawnHeight - kBspSkin) / 100},
  };
  for (const auto& c : cases) {
    PhysicsWorld p;
    const ObjId pawn = p.pawn("P", c.at);
    const TraceHit floor = find_floor(p.vm(), pawn, 100);
    EXPECT_EQ(floor.kind, c.kind) << c.what;
    if (floor.kind == kHitNothing) continue;
    EXPECT_FLOAT_EQ(floor.time, c.time) << c.what;
    EXPECT_EQ(floor.normal, (Vec3{0, 0, 1})) << c.what;
    EXPECT_FLOAT_EQ(floor.location.z, kPawnHeight + kBspSkin) << c.what;
  }
}

TEST(FindFloor, ASlopeTooSteepToWalkIsNoFloor) {
  PhysicsWorld p;
  p.collision() = new_collision_world(nullptr);
  testing::add_triangles(p.collision(), testing::ramp_triangles(0, -100, 0, 200, 200, 0.6f));
  const ObjId pawn = p.pawn("P", {100, 0, 200});
  EXPECT_EQ(find_floor(p.vm(), pawn, 200).kind, kHitNothing);
}

// Deep in the wall even the 5 thinner cylinder starts in it: the lifted
// traces start in it too, and the thin ground probe finds the floor under
// the centre.
TEST(FindFloor, DeepInTheWallTheLiftsAreTriedAndLogged) {
  testing::ScopedEnv env("QV7_FLOOR_DEBUG", "Deep");
  core::reset_env_cache();
  PhysicsWorld p;
  const ObjId pawn = p.pawn("Deep", {237, 0, 51});
  p.w.world().frame_count = 7;
  ::testing::internal::CaptureStderr();
  const TraceHit floor = find_floor(p.vm(), pawn, 100);
  const std::string err = ::testing::internal::GetCapturedStderr();
  core::reset_env_cache();

  EXPECT_EQ(floor.kind, kHitLevel);
  EXPECT_EQ(floor.time, 0.0f);
  EXPECT_EQ(floor.normal, (Vec3{0, 0, 1}));
  std::string expected;
  for (const char* lift : {"1", "2", "4", "5"}) {
    expected += std::string("floor retry: frame 7 at [237, 0, 51] lift ") + lift +
                " -> Some((0.0, Vec3(-1.0, -0.0, -0.0), Vec3(237.0, 0.0, " + std::to_string(51 + std::stoi(lift)) +
                ".0)))\n";
  }
  expected += "floor result: frame 7 hit time 0 normal [-1, -0, -0] -> surface normal [0, 0, 1]\n";
  EXPECT_EQ(err, expected);
}

TEST(FindFloor, TheDebugLinesFollowTheNameSuffix) {
  const struct {
    std::optional<std::string> value;
    bool logged;
  } cases[] = {{std::nullopt, false}, {"", true}, {"Pawn", true}, {"Other", false}};
  for (const auto& c : cases) {
    testing::ScopedEnv env("QV7_FLOOR_DEBUG", c.value);
    core::reset_env_cache();
    PhysicsWorld p;
    const ObjId pawn = p.pawn("MyPawn", {100, 0, 100});
    ::testing::internal::CaptureStderr();
    (void)find_floor(p.vm(), pawn, 100);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.starts_with("floor result: frame 0 hit time 0.559375 normal [0, 0, 1]"), c.logged)
        << c.value.value_or("<unset>") << ": " << err;
  }
  core::reset_env_cache();
}

// A square of two triangles in the plane through `centre` with unit normal
// (-sqrt(1 - nz^2), 0, nz), 40 across in y and 20 along the slope.
testing::Triangles slanted_panel(Vec3 centre, float nz) {
  const float s = std::sqrt(1 - nz * nz);
  const Vec3 across{0, 20, 0};
  const Vec3 slant = Vec3{nz, 0, s} * 10.0f;
  const Vec3 a = centre - across - slant, b = centre + across - slant;
  const Vec3 c = centre + across + slant, d = centre - across + slant;
  return {{a, b, c}, {a, c, d}};
}

// A pawn of half height 10 at z = 30, optionally over a floor at z = 0. A
// steep panel passes 0.01 below the bottom rim of a radius-1 cylinder at
// x = 1, so the first trace (never thinner than 1) stops on it at time 0
// and the narrower ones, never thinner than 1 either, do the same. A
// triangle sweep that starts through a plane does not stop on it, and the
// triangles stop 1/32 short along their normal.
TEST(FindFloor, AnEdgeUnderTheRim) {
  const struct {
    const char* what;
    float normal_z;
    float radius;
    bool floor;
    std::uint32_t kind;
    float time;
    float z;
  } cases[] = {
      // The lift of 1 meets the edge again after 0.929 units; the thin
      // probe starts through it and finds the floor.
      {"an edge over a floor", 0.3f, 1, true, kHitLevel, 0, 31 - (0.31f - 1.0f / 32) / 0.3f},
      // The thin probe meets only the edge, at the lift of 5.
      {"an edge alone", 0.3f, 1, false, kHitNothing, 0, 0},
      // The lifts trace the real radius, which is 0.477 further from the
      // edge: the time is measured from the pawn's own height.
      {"an edge, radius 0.5", 0.3f, 0.5f, true, kHitLevel, ((0.787f - 1.0f / 32) / 0.3f - 1) / 50,
       31 - (0.787f - 1.0f / 32) / 0.3f},
      // A face within 0.1 of vertical met by a lift counts as level floor,
      // with nothing under it.
      {"a vertical face", 0.05f, 1, false, kHitLevel, 0, 31 - (0.06f - 1.0f / 32) / 0.05f},
  };
  for (const auto& c : cases) {
    PhysicsWorld p;
    p.collision() = new_collision_world(nullptr);
    if (c.floor) testing::add_triangles(p.collision(), testing::floor_triangles(-100, -100, 100, 100, 0));
    const Vec3 n{-std::sqrt(1 - c.normal_z * c.normal_z), 0, c.normal_z};
    testing::add_triangles(p.collision(), slanted_panel(Vec3{1, 0, 20} - n * 0.01f, c.normal_z));
    const ObjId pawn = p.pawn("P", {0, 0, 30}, "Pawn", c.radius, 10);

    const TraceHit floor = find_floor(p.vm(), pawn, 50);
    EXPECT_EQ(floor.kind, c.kind) << c.what;
    if (floor.kind == kHitNothing) continue;
    EXPECT_EQ(floor.normal, (Vec3{0, 0, 1})) << c.what;
    EXPECT_NEAR(floor.time, c.time, 1e-5) << c.what;
    EXPECT_NEAR(floor.location.z, c.z, 1e-3) << c.what;
  }
}

}  // namespace
}  // namespace qv7::world
