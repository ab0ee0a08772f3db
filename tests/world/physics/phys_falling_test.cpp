// The falling step: gravity and its volume, air control, landing, walls,
// bounces and the embedded check.

#include "world/physics/phys_falling.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/env.h"
#include "core/float_text.h"
#include "core/vec3_text.h"
#include "script/vm.h"
#include "support/scoped_env.h"
#include "world/lib/property_access.h"
#include "world/physics/walk_world.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using Lines = std::vector<std::string>;

constexpr float kHigh = 1000;  // well clear of the floor

// A pawn in the air, falling, under an AI controller.
ObjId faller(WalkWorld& p, Vec3 at = {0, 0, kHigh}, const char* cls = "Pawn") {
  const ObjId pawn = p.walker("P", at, cls);
  p.w.set(pawn, "Physics", Value::of_byte(kPhysFalling));
  return pawn;
}

TEST(PhysFalling, GravityPullsUpToTheTerminalSpeed) {
  const struct {
    float start_z;
    float expected;
  } cases[] = {{0, -950.0f * kFrame}, {-3990, -4000}, {-5000, -4000}};
  for (const auto& c : cases) {
    WalkWorld p;
    const ObjId pawn = faller(p);
    p.set_vector(pawn, "Velocity", {0, 0, c.start_z});
    phys_falling(p.vm(), pawn, kFrame);
    EXPECT_EQ(p.vector(pawn, "Velocity"), (Vec3{0, 0, c.expected})) << c.start_z;
    EXPECT_EQ(p.location(pawn), (Vec3{0, 0, kHigh + c.expected * kFrame})) << c.start_z;
  }
}

TEST(PhysFalling, TheVolumesGravityCountsUnlessItIsZero) {
  const struct {
    const char* what;
    std::optional<Value> gravity;
    float pull;
  } cases[] = {
      {"no volume", std::nullopt, -950},
      {"zero", Value::vector(0, 0, 0), -950},
      {"-400", Value::vector(0, 0, -400), -400},
      {"not a vector", Value::of_float(-400), -950},
  };
  for (const auto& c : cases) {
    WalkWorld p;
    const ObjId pawn = faller(p);
    if (c.gravity) {
      const ObjId volume = p.w.add_actor("PhysicsVolume", "Air");
      p.w.set(volume, "Gravity", clone_value(*c.gravity));
      p.w.set(pawn, "PhysicsVolume", Value::of_object(volume));
    }
    phys_falling(p.vm(), pawn, kFrame);
    EXPECT_EQ(p.vector(pawn, "Velocity").z, c.pull * kFrame) << c.what;
  }
}

// At full speed air control above 0.05 turns the velocity without speeding
// it up, while 0.05 (the threshold is strict) allows an acceleration of 1;
// a nearly vertical fall with any control reaches 10 units per second
// sideways in one step; none at all gives no steering.
TEST(PhysFalling, AirControlAndTheAccelerationLimit) {
  const float steered = kAccelRate * 0.06f * kFrame;
  const float turned = kGroundSpeed / core::vec_length({kGroundSpeed, steered, 0});
  const struct {
    const char* what;
    float air_control;
    Vec3 velocity;
    Vec3 accel;
    Vec3 expected;
  } cases[] = {
      {"0.05 at full speed", 0.05f, {kGroundSpeed, 0, 0}, {0, 5000, 0}, {kGroundSpeed, 1.0f * kFrame, 0}},
      {"0.06 at full speed", 0.06f, {kGroundSpeed, 0, 0}, {0, 5000, 0}, {kGroundSpeed * turned, steered * turned, 0}},
      {"0.06, slow", 0.06f, {2, 0, 0}, {5000, 0, 0}, {2 + (kAccelRate * 0.06f + (10 - 2) / kFrame) * kFrame, 0, 0}},
      {"0.01, slow", 0.01f, {2, 0, 0}, {5000, 0, 0}, {2 + (kAccelRate * 0.01f + (10 - 2) / kFrame) * kFrame, 0, 0}},
      {"none, slow", 0, {2, 0, 0}, {5000, 0, 0}, {2, 0, 0}},
  };
  for (const auto& c : cases) {
    WalkWorld p;
    const ObjId pawn = faller(p);
    p.w.set(pawn, "AirControl", Value::of_float(c.air_control));
    p.set_vector(pawn, "Velocity", c.velocity);
    p.set_vector(pawn, "Acceleration", c.accel);
    phys_falling(p.vm(), pawn, kFrame);
    const Vec3 v = p.vector(pawn, "Velocity");
    EXPECT_EQ(v.x, c.expected.x) << c.what;
    EXPECT_EQ(v.y, c.expected.y) << c.what;
  }
  EXPECT_GE(2 + (kAccelRate * 0.01f + (10 - 2) / kFrame) * kFrame, 10.0f);
}

// A wall just ahead takes the steering away: no steering into an obstacle.
TEST(PhysFalling, NoSteeringIntoAWallWithinReach) {
  for (const float wall_x : {30.0f, 300.0f}) {
    WalkWorld p;
    p.set_level({testing::block_planes({wall_x, -500, -10}, {600, 500, 2000})});
    const ObjId pawn = faller(p);
    p.w.set(pawn, "AirControl", Value::of_float(0.5f));
    p.set_vector(pawn, "Velocity", {300, 0, 0});
    p.set_vector(pawn, "Acceleration", {5000, 0, 0});
    phys_falling(p.vm(), pawn, 0.05f);
    // Speed 300 is over 10: amax = rate x control, or 0 when steering is off.
    const float steer = wall_x < 100 ? 0 : kAccelRate * 0.5f;
    EXPECT_EQ(p.vector(pawn, "Velocity").x, 300 + steer * 0.05f) << wall_x;
  }
}

// Coming down on a floor: Landed once with the normal, walking again, the
// horizontal velocity kept with Z 0, and the rest of dt unused.
TEST(PhysFalling, LandingOnAFloor) {
  const struct {
    const char* cls;
    Value physics_after_event;
    std::uint8_t mode;
    bool logged;
  } cases[] = {
      {"Pawn", Value::of_byte(kPhysFalling), kPhysWalking, false},
      {"VadariDoderid", Value::of_byte(kPhysFalling), kPhysWalking, true},
      {"Pawn", Value::of_byte(4), 4, false},  // the script chose another mode
  };
  for (const auto& c : cases) {
    WalkWorld p;
    const ObjId pawn = faller(p, {0, 0, kStandZ + 2}, c.cls);
    p.w.on("Actor.Landed", {.set_on_self = {{"Physics", clone_value(c.physics_after_event)}}});
    p.set_vector(pawn, "Velocity", {100, 50, -300});
    const std::size_t log_before = p.vm().script_log.size();
    phys_falling(p.vm(), pawn, 0.1f);
    EXPECT_EQ(p.w.event_lines(), Lines{"P.Landed(Struct(Float(0.0), Float(0.0), Float(1.0)))"}) << c.cls;
    EXPECT_EQ(physics_mode(p.vm(), pawn), c.mode) << c.cls;
    EXPECT_EQ(p.vector(pawn, "Velocity"), (Vec3{100, 50, 0})) << c.cls;
    const Vec3 at = p.location(pawn);
    EXPECT_LT(at.z, kStandZ + 2) << c.cls;
    EXPECT_LT(at.x, 100 * 0.05f + 0.01f) << c.cls;  // landed in the first substep
    const auto& log = p.vm().script_log;
    ASSERT_EQ(log.size(), log_before + (c.logged ? 1 : 0)) << c.cls;
    if (c.logged) {
      EXPECT_EQ(log.back(), fmt::format("cracker landed at {}", at)) << c.cls;
    }
  }
}

// A 45 degree slope is landed on; a 60 degree one is a wall (HitWall with
// its own normal), unless a probe within 24 below finds a walkable face.
// The slopes rise along +x through z = 0 at x = -200.
TEST(PhysFalling, SlopesLandOrAreWalls) {
  const struct {
    const char* what;
    float normal_z;
    bool floor_below;  // a walkable floor just under the steep slope's foot
    bool lands;
  } cases[] = {
      {"0.707", 0.7071f, false, true},
      {"0.5", 0.5f, false, false},
      {"0.5 over a floor", 0.5f, true, true},
  };
  for (const auto& c : cases) {
    WalkWorld p;
    p.collision() = new_collision_world(nullptr);
    p.add(testing::ramp_triangles(-200, -200, 0, 400, 400, c.normal_z));
    // The cylinder meets the 0.5 slope with its bottom near z = 390; a
    // small floor under its centre at 375 is in the probe's reach.
    if (c.floor_below) p.add(testing::floor_triangles(-5, -5, 5, 5, 375));
    const ObjId pawn = faller(p, {0, 0, 460});
    p.set_vector(pawn, "Velocity", {0, 0, -2000});
    phys_falling(p.vm(), pawn, 0.2f);
    std::vector<std::string> names;
    for (const auto& e : p.w.events()) names.push_back(e.event);
    if (c.lands) {
      EXPECT_EQ(names, Lines{"Actor.Landed"}) << c.what;
      EXPECT_EQ(physics_mode(p.vm(), pawn), kPhysWalking) << c.what;
    } else {
      ASSERT_FALSE(names.empty()) << c.what;
      EXPECT_EQ(names[0], "Actor.HitWall") << c.what;
      EXPECT_NEAR(script::arg_vector(p.w.events()[0].args[0]).z, c.normal_z, 1e-4f) << c.what;
      EXPECT_EQ(physics_mode(p.vm(), pawn), kPhysFalling) << c.what;
    }
  }
}

// The two fall lines at a contact: the substep's velocity and move with the
// hit, then the probed ground normal with where the actor came to rest. A
// straight drop of 2.5 onto the level's floor and onto a lift's.
TEST(PhysFalling, TheFallLinesShowTheHitAndTheLanding) {
  const float vz = -300 + -950.0f * kFrame;
  const float move = vz * kFrame;
  const float time = (kFloorGap + 2 - 1.0f / 32) / -move;
  const float rest_z = kPawnHeight + 1.0f / 32;
  const struct {
    const char* what;
    bool on_lift;
    bool switched_on;
    std::string actor;
  } cases[] = {
      {"the level", false, true, "None"},
      {"a lift", true, true, "Some(\"Lift\")"},
      {"switched off", false, false, ""},
  };
  for (const auto& c : cases) {
    testing::ScopedEnv debug("QV7_FALL_DEBUG", c.switched_on ? std::optional<std::string>("") : std::nullopt);
    core::reset_env_cache();
    WalkWorld p(0);
    if (c.on_lift) p.add(testing::floor_triangles(-100, -100, 100, 100, 0), p.w.add_actor("Mover", "Lift"));
    // The level's floor ends at x = 0: over the lift only the lift is below.
    const float x = c.on_lift ? 50.0f : -50.0f;
    const ObjId pawn = faller(p, {x, 0, kStandZ + 2});
    p.set_vector(pawn, "Velocity", {0, 0, -300});
    ::testing::internal::CaptureStderr();
    phys_falling(p.vm(), pawn, kFrame);
    const std::string err = ::testing::internal::GetCapturedStderr();
    core::reset_env_cache();
    EXPECT_EQ(p.location(pawn), (Vec3{x, 0, rest_z})) << c.what;
    const std::string expected =
        c.switched_on ? fmt::format("fall: P vel [0, 0, {}] step [0, 0, {}] hit time {} normal [0, 0, 1] actor {}\n"
                                    "fall: landing normal [0, 0, 1] at [{}, 0, {}]\n",
                                    core::float_plain(vz), core::float_plain(move), core::float_plain(time), c.actor,
                                    core::float_plain(x), core::float_plain(rest_z))
                      : "";
    EXPECT_EQ(err, expected) << c.what;
  }
}

// A bouncing actor hears HitWall at every contact, with the probed ground
// normal, and is never landed.
TEST(PhysFalling, ABouncingActorGetsHitWallAndFallsOn) {
  WalkWorld p;
  const ObjId pawn = faller(p, {0, 0, kStandZ + 2});
  p.w.set(pawn, "bBounce", Value::of_bool(true));
  p.set_vector(pawn, "Velocity", {100, 0, -300});
  phys_falling(p.vm(), pawn, 0.1f);
  const Lines events = p.w.event_lines();
  ASSERT_FALSE(events.empty());
  for (const std::string& line : events) {
    EXPECT_EQ(line, "P.HitWall(Struct(Float(0.0), Float(0.0), Float(1.0)), Object(None))");
  }
  EXPECT_EQ(physics_mode(p.vm(), pawn), kPhysFalling);
}

// Stuck in a box and nearly at rest: without a controller the actor is held
// still; with one it falls.
TEST(PhysFalling, AnEmbeddedUncontrolledActorStaysPut) {
  for (const bool controlled : {false, true}) {
    WalkWorld p;
    p.add(testing::box_triangles({-10, -10, 400}, {10, 10, 420}));
    const ObjId pawn = faller(p, {0, 0, 410});
    if (!controlled) p.w.set(pawn, "Controller", Value::none_object());
    p.set_vector(pawn, "Velocity", {0.5f, 0, -100});
    phys_falling(p.vm(), pawn, kFrame);
    if (controlled) {
      EXPECT_EQ(p.vector(pawn, "Velocity").z, -100 - 950.0f * kFrame);
    } else {
      EXPECT_EQ(p.vector(pawn, "Velocity"), (Vec3{}));
      EXPECT_EQ(p.location(pawn), (Vec3{0, 0, 410}));
    }
  }
}

TEST(PhysFalling, NoTimeMovesNothing) {
  for (const float dt : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    WalkWorld p;
    const ObjId pawn = faller(p);
    p.w.set(pawn, "AirControl", Value::of_float(0.5f));
    p.set_vector(pawn, "Velocity", {1, 0, -10});
    p.set_vector(pawn, "Acceleration", {100, 0, 0});
    phys_falling(p.vm(), pawn, dt);
    EXPECT_EQ(p.vector(pawn, "Velocity"), (Vec3{1, 0, -10})) << dt;
    EXPECT_EQ(p.location(pawn), (Vec3{0, 0, kHigh})) << dt;
    EXPECT_EQ(p.w.event_lines(), Lines{}) << dt;
  }
}

}  // namespace
}  // namespace qv7::world

namespace qv7::world {
namespace {

// The tick's physics call walks mode 1, and falls mode 2 after clearing the
// step offset; other modes stay put for now.
TEST(DispatchPhysics, WalkingAndFallingAreRouted) {
  const struct {
    std::uint8_t mode;
    Vec3 moved;
    float offset_after;
  } cases[] = {
      {kPhysWalking, {kGroundSpeed * kFrame, 0, 0}, 8},
      {kPhysFalling, {kGroundSpeed * kFrame, 0, -950.0f * kFrame * kFrame}, 0},
      {0, {}, 8},
  };
  for (const auto& c : cases) {
    WalkWorld p;
    const ObjId pawn = p.walker("P", {0, 0, kHigh});
    if (c.mode == kPhysWalking) p.set_vector(pawn, "Location", {0, 0, kStandZ});
    const Vec3 start = p.location(pawn);
    p.w.set(pawn, "Physics", Value::of_byte(c.mode));
    p.set_vector(pawn, "SavedPrePivot", {0, 0, 8});
    p.set_vector(pawn, "Velocity", {kGroundSpeed, 0, 0});
    p.set_vector(pawn, "Acceleration", {1000, 0, 0});
    dispatch_physics(p.vm(), pawn, kFrame);
    const Vec3 moved = p.location(pawn) - start;
    EXPECT_NEAR(moved.x, c.moved.x, 0.01f) << int(c.mode);
    EXPECT_NEAR(moved.z, c.moved.z, 1e-3f) << int(c.mode);
    EXPECT_EQ(p.vector(pawn, "SavedPrePivot").z, c.offset_after) << int(c.mode);
  }
}

}  // namespace
}  // namespace qv7::world
