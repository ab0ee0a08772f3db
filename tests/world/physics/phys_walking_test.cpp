// The walking step: the velocity update, the substeps, the floor, the base,
// the ledges and the step offset, over the walk kit's floor.

#include "world/physics/phys_walking.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/env.h"
#include "core/float_text.h"
#include "support/scoped_env.h"
#include "world/lib/property_access.h"
#include "world/physics/find_floor.h"
#include "world/physics/walk_world.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using script::ValueTag;
using Lines = std::vector<std::string>;


bool all_finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

TEST(PhysWalking, WithoutAControllerThePawnIsHeldStill) {
  WalkWorld p;
  const ObjId pawn = p.pawn("P", {0, 0, kStandZ + 10});
  p.w.set(pawn, "Physics", Value::of_byte(kPhysWalking));
  p.set_vector(pawn, "Velocity", {300, 0, -50});
  p.set_vector(pawn, "Acceleration", {500, 0, 0});
  phys_walking(p.vm(), pawn, kFrame);
  EXPECT_EQ(p.vector(pawn, "Velocity"), (Vec3{}));
  EXPECT_EQ(p.vector(pawn, "Acceleration"), (Vec3{}));
  EXPECT_EQ(p.location(pawn), (Vec3{0, 0, kStandZ + 10}));
}

// An idle pawn whose (frame + id) is not a multiple of 32 leaves even the
// kinds of its properties alone; on the 32nd frame it is set down on the
// floor found 10 below.
TEST(PhysWalking, AnIdlePawnWorksOnceIn32Frames) {
  WalkWorld p;
  const Vec3 start{0, 0, kStandZ + 9.5f};
  const ObjId pawn = p.walker("P", start);
  const Value int_zero = Value::of_struct({Value::of_int(0), Value::of_int(0), Value::of_int(0)});
  p.w.set(pawn, "Velocity", clone_value(int_zero));
  p.w.set(pawn, "Acceleration", clone_value(int_zero));
  const std::uint64_t due = 64 - pawn.index % 32;
  for (std::uint64_t frame = due - 31; frame < due; ++frame) {
    p.w.world().frame_count = frame;
    phys_walking(p.vm(), pawn, kFrame);
  }
  EXPECT_EQ(p.location(pawn), start);
  EXPECT_TRUE(p.w.get(pawn, "Velocity").member(0).is(ValueTag::Int));
  EXPECT_TRUE(p.w.get(pawn, "Acceleration").member(0).is(ValueTag::Int));

  p.w.world().frame_count = due;
  const float drop = find_floor(p.vm(), pawn, kWalkFloorProbe).time * kWalkFloorProbe;
  phys_walking(p.vm(), pawn, kFrame);
  EXPECT_EQ(p.location(pawn), (Vec3{0, 0, start.z - (drop - kFloorGap)}));
  EXPECT_NEAR(start.z - p.location(pawn).z, 9.5f, 0.05f);
  // Nothing was written before the move; the measured velocity after it.
  EXPECT_TRUE(p.w.get(pawn, "Acceleration").member(0).is(ValueTag::Int));
  EXPECT_EQ(p.vector(pawn, "Velocity"), (Vec3{}));
}

// At full speed along its acceleration the pawn moves GroundSpeed x each
// substep; the velocity written afterwards is what it really covered over dt.
TEST(PhysWalking, TheMoveIsCutIntoAtMostEightSubsteps) {
  const struct {
    float dt;
    std::vector<float> steps;
  } cases[] = {
      {kFrame, {kFrame}},
      {0.08f, {0.04f, 0.04f}},
      {0.5f, std::vector<float>(8, 0.05f)},
  };
  for (const auto& c : cases) {
    testing::ScopedEnv debug("QV7_WALK_DEBUG", "all");
    core::reset_env_cache();
    WalkWorld p;
    const ObjId pawn = p.walker("P", {-1000, 0, kStandZ});
    p.set_vector(pawn, "Velocity", {kGroundSpeed, 0, 0});
    p.set_vector(pawn, "Acceleration", {1000, 0, 0});
    ::testing::internal::CaptureStderr();
    phys_walking(p.vm(), pawn, c.dt);
    const std::string err = ::testing::internal::GetCapturedStderr();
    core::reset_env_cache();

    std::string expected;
    float x = -1000;
    float remaining = c.dt;
    for (const float step : c.steps) {
      const float s = movement_substep(remaining);
      EXPECT_FLOAT_EQ(s, step) << c.dt;
      expected += fmt::format("walk: P step [{}, 0, 0] from [{}, 0, 44.5] hit None\n",
                              core::float_plain(kGroundSpeed * s), core::float_plain(x));
      x = x + kGroundSpeed * s;
      remaining = remaining - s;
    }
    EXPECT_EQ(err, expected) << c.dt;
    EXPECT_EQ(p.location(pawn), (Vec3{x, 0, kStandZ})) << c.dt;
    EXPECT_EQ(p.vector(pawn, "Velocity"), (Vec3{(x - -1000.0f) / c.dt, 0, 0})) << c.dt;
  }
}

// The floor line after each floor check: the floor found and a raw trace
// of its own 26 down, for pawns whose name ends with the switch's value.
// Past the floor's edge at x = 0 both find nothing and the pawn is stopped.
TEST(PhysWalking, TheFloorLineShowsTheFloorAndTheRawTrace) {
  constexpr std::uint32_t kFrameCount = 7;
  // From 0.5 above the floor, 1/32 short of it, over 26.
  const float time = (kFloorGap - 1.0f / 32) / 26;
  const std::string found = fmt::format("Some(({}, Vec3(0.0, 0.0, 1.0)))", core::float_debug(time));
  const struct {
    const char* what;
    const char* value;
    float start_x;
    Lines lines;
  } cases[] = {
      {"on the floor", "P", -100, {fmt::format("floor: frame 7 at [{}, 0, 44.5] ext [25, 25, 44] floor {} raw {}",
                                               core::float_plain(-100 + kGroundSpeed * kFrame), found, found)}},
      {"every pawn", "", -100, {fmt::format("floor: frame 7 at [{}, 0, 44.5] ext [25, 25, 44] floor {} raw {}",
                                            core::float_plain(-100 + kGroundSpeed * kFrame), found, found)}},
      {"past the edge", "P", 20, {fmt::format("floor: frame 7 at [{}, 0, 44.5] ext [25, 25, 44] floor None raw None",
                                              core::float_plain(20 + kGroundSpeed * kFrame))}},
      {"another name", "Q", -100, {}},
  };
  for (const auto& c : cases) {
    testing::ScopedEnv debug("QV7_FLOOR_DEBUG", c.value);
    core::reset_env_cache();
    WalkWorld p(0);
    const ObjId pawn = p.walker("P", {c.start_x, 0, kStandZ});
    p.w.world().frame_count = kFrameCount;
    p.set_vector(pawn, "Velocity", {kGroundSpeed, 0, 0});
    p.set_vector(pawn, "Acceleration", {1000, 0, 0});
    ::testing::internal::CaptureStderr();
    phys_walking(p.vm(), pawn, kFrame);
    const std::string err = ::testing::internal::GetCapturedStderr();
    core::reset_env_cache();
    // The floor search writes lines of its own under the same switch.
    Lines lines;
    std::size_t start = 0;
    for (std::size_t end; (end = err.find('\n', start)) != std::string::npos; start = end + 1) {
      if (err.compare(start, 7, "floor: ") == 0) lines.push_back(err.substr(start, end - start));
    }
    EXPECT_EQ(lines, c.lines) << c.what << "\n" << err;
  }
}

// The braking integration as the step does it, in f32.
float braked(float v, float dt, float friction) {
  float w = v, avg = 0, t = dt;
  while (t > 0) {
    const float s = std::min(t, 0.03f);
    w = w - 2.0f * w * s * friction;
    if (v * w > 0) avg = avg + (s / dt) * w;
    t = t - s;
  }
  return v * avg < 0 || avg * avg < 100 ? 0.0f : avg;
}

TEST(PhysWalking, BrakingDecaysTheVelocityAndStopsItUnder10) {
  const struct {
    float speed;
    float friction;  // of the physics volume; 0 leaves the default 8
    float dt;
  } cases[] = {{300, 0, kFrame}, {300, 8, 0.1f}, {300, 3, 0.07f}, {11, 0, kFrame}, {-300, 0, kFrame}};
  for (const auto& c : cases) {
    WalkWorld p;
    const ObjId pawn = p.walker("P");
    if (c.friction > 0) {
      const ObjId volume = p.w.add_actor("PhysicsVolume", "Water");
      p.w.set(volume, "GroundFriction", Value::of_float(c.friction));
      p.w.set(pawn, "PhysicsVolume", Value::of_object(volume));
    }
    p.set_vector(pawn, "Velocity", {c.speed, 0, 0});
    phys_walking(p.vm(), pawn, c.dt);
    const float expected = braked(c.speed, c.dt, c.friction > 0 ? c.friction : 8.0f);
    EXPECT_NEAR(p.vector(pawn, "Velocity").x, expected, std::fabs(expected) * 1e-5f) << c.speed << " " << c.dt;
    EXPECT_NEAR(p.location(pawn).x, expected * c.dt, 1e-3f) << c.speed << " " << c.dt;
  }
  EXPECT_EQ(braked(11, kFrame, 8), 0.0f);
  EXPECT_GT(braked(300, kFrame, 8), 200.0f);
}

// Friction turns the velocity toward the acceleration at the rate
// min(F dt, 1), keeping its speed, and the acceleration adds to it.
TEST(PhysWalking, AcceleratingTurnsTheVelocityAtTheFrictionRate) {
  const struct {
    float friction;
    Vec3 accel;
    Vec3 accel_written;
  } cases[] = {
      {8, {0, 1000, 0}, {0, 1000, 0}},
      {100, {0, 1000, 0}, {0, 1000, 0}},           // F dt >= 1: the old direction is dropped
      {8, {0, 5000, 7}, {0, kAccelRate, 0}},       // limited to AccelRate; Z dropped
  };
  for (const auto& c : cases) {
    WalkWorld p;
    const ObjId pawn = p.walker("P");
    const ObjId volume = p.w.add_actor("PhysicsVolume", "Ground");
    p.w.set(volume, "GroundFriction", Value::of_float(c.friction));
    p.w.set(pawn, "PhysicsVolume", Value::of_object(volume));
    p.set_vector(pawn, "Velocity", {400, 0, 0});
    p.set_vector(pawn, "Acceleration", c.accel);
    phys_walking(p.vm(), pawn, kFrame);

    const float k = std::min(c.friction * kFrame, 1.0f);
    const float a = c.accel_written.y;
    const Vec3 v{400 - (400 - 0) * k, 0 - (0 - 400) * k + a * kFrame, 0};
    const float speed = core::vec_length(v);
    const Vec3 capped = speed > kGroundSpeed ? v * (kGroundSpeed / speed) : v;
    EXPECT_EQ(p.vector(pawn, "Acceleration"), c.accel_written) << c.friction;
    EXPECT_NEAR(p.location(pawn).x, capped.x * kFrame, 1e-4f) << c.friction;
    EXPECT_NEAR(p.location(pawn).y, capped.y * kFrame, 1e-4f) << c.friction;
  }
}

// The speed limit: GroundSpeed x DesiredSpeed (not for the player's pawn)
// x the walking or crouching share.
TEST(PhysWalking, TheSpeedLimitFollowsDesiredSpeedAndTheWalkingShares) {
  const struct {
    const char* what;
    bool player;
    std::vector<std::pair<const char*, Value>> props;
    float limit;
    float accel;
  } cases[] = {
      {"AI at half speed", false, {{"DesiredSpeed", Value::of_float(0.5f)}}, 220, kAccelRate},
      {"the player ignores it", true, {{"DesiredSpeed", Value::of_float(0.5f)}}, 440, kAccelRate},
      {"crouched at half", false,
       {{"bIsCrouched", Value::of_bool(true)}, {"CrouchedPct", Value::of_float(0.5f)},
        {"WalkingPct", Value::of_float(0.1f)}},
       220, kAccelRate * 0.5f},
      {"walking at 0 counts as 1", false,
       {{"bIsWalking", Value::of_bool(true)}, {"WalkingPct", Value::of_float(0)}},
       440, kAccelRate},
      {"walking at 0.3", false,
       {{"bIsWalking", Value::of_bool(true)}, {"WalkingPct", Value::of_float(0.3f)}},
       440 * 0.3f, kAccelRate * 0.3f},
  };
  for (const auto& c : cases) {
    WalkWorld p;
    const ObjId pawn = p.walker("P", {-1000, 0, kStandZ});
    if (c.player) p.possess(pawn);
    for (const auto& [name, value] : c.props) p.w.set(pawn, name, clone_value(value));
    p.set_vector(pawn, "Velocity", {1000, 0, 0});
    p.set_vector(pawn, "Acceleration", {5000, 0, 0});
    phys_walking(p.vm(), pawn, kFrame);
    EXPECT_EQ(p.vector(pawn, "Acceleration"), (Vec3{c.accel, 0, 0})) << c.what;
    EXPECT_NEAR(p.vector(pawn, "Velocity").x, c.limit, 1e-2f) << c.what;
  }
}

// Off the floor's edge at x = 0 (the pawn's radius 25 still stands on it
// at x = 20, not at 42): a pawn that may not jump is put back where
// its substep began; one that may falls for the rest of the step.
TEST(PhysWalking, AtALedgeThePawnStopsOrFalls) {
  const struct {
    const char* what;
    bool can_jump;
    bool walking;
    bool walk_off;
    Lines events;
    bool falls;
  } cases[] = {
      {"cannot jump", false, false, true, {}, false},
      {"walking, not off ledges", true, true, false, {"PAI.MayFall()"}, false},
      {"running", true, false, false, {"PAI.MayFall()", "P.Falling()"}, true},
      {"walking off ledges", true, true, true, {"PAI.MayFall()", "P.Falling()"}, true},
  };
  for (const auto& c : cases) {
    WalkWorld p(0);
    const ObjId pawn = p.walker("P", {20, 0, kStandZ});
    p.w.set(pawn, "bCanJump", Value::of_bool(c.can_jump));
    p.w.set(pawn, "bIsWalking", Value::of_bool(c.walking));
    p.w.set(pawn, "bCanWalkOffLedges", Value::of_bool(c.walk_off));
    p.set_vector(pawn, "Velocity", {kGroundSpeed, 0, 0});
    p.set_vector(pawn, "Acceleration", {1000, 0, 0});
    const float dt = 0.1f;  // two substeps of 0.05: the first one leaves
    phys_walking(p.vm(), pawn, dt);
    EXPECT_EQ(p.w.event_lines(), c.events) << c.what;
    const ObjId ai = p.controller(pawn);
    if (!c.falls) {
      EXPECT_EQ(p.location(pawn), (Vec3{20, 0, kStandZ})) << c.what;
      EXPECT_EQ(p.vector(pawn, "Velocity"), (Vec3{})) << c.what;
      EXPECT_EQ(p.vector(pawn, "Acceleration"), (Vec3{})) << c.what;
      EXPECT_EQ(p.w.get(ai, "MoveTimer").as_float(), -1.0f) << c.what;
      EXPECT_EQ(physics_mode(p.vm(), pawn), kPhysWalking) << c.what;
      continue;
    }
    EXPECT_EQ(physics_mode(p.vm(), pawn), kPhysFalling) << c.what;
    EXPECT_TRUE(p.w.get(pawn, "Physics").is(ValueTag::Byte)) << c.what;
    EXPECT_EQ(p.number(ai, "MoveTimer"), 0.0f) << c.what;
    // The walking velocity carries on through one falling substep, under
    // gravity and, without air control at full speed, an acceleration of 1.
    const float fall_step = 0.05f;
    const Vec3 v = p.vector(pawn, "Velocity");
    EXPECT_EQ(v.x, kGroundSpeed + 1.0f * fall_step) << c.what;
    EXPECT_EQ(v.z, -950.0f * fall_step) << c.what;
    EXPECT_EQ(p.location(pawn).x, 20 + kGroundSpeed * 0.05f + v.x * fall_step) << c.what;
    EXPECT_LT(p.location(pawn).z, kStandZ) << c.what;
  }
}

// A wall hit is offered as a climb first: an accepted climb ends the step
// there; a refused one goes on to the step-up, which raises HitWall.
TEST(PhysWalking, AWallIsOfferedAsAClimbBeforeTheStepUp) {
  for (const bool accept : {true, false}) {
    WalkWorld p;
    p.set_level({testing::block_planes({100, -500, -10}, {600, 500, 40})});
    const ObjId pawn = p.walker("P", {70, 0, kStandZ});
    p.w.set(pawn, "MaxMountHeight", Value::of_float(100));
    p.w.on("Pawn.Mount", {.result = Value::of_bool(accept)});
    p.set_vector(pawn, "Velocity", {kGroundSpeed, 0, 0});
    p.set_vector(pawn, "Acceleration", {1000, 0, 0});
    phys_walking(p.vm(), pawn, kFrame);
    std::vector<std::string> names;
    for (const auto& e : p.w.events()) names.push_back(e.event);
    EXPECT_EQ(names, accept ? Lines{"Pawn.Mount"} : (Lines{"Pawn.Mount", "Actor.HitWall"})) << accept;
    EXPECT_NEAR(p.location(pawn).x, 100 - kPawnRadius, 0.1f) << accept;
    // An accepted climb leaves the velocity of the velocity update.
    EXPECT_EQ(p.vector(pawn, "Velocity").x == kGroundSpeed, accept) << accept;
  }
}

// A platform of a mover (and of a pawn) at floor height: walking onto it
// makes it the Base, with BaseChange only where a pawn is concerned (an old
// pawn base is left on the level floor first); walking back onto the level
// clears the Base.
TEST(PhysWalking, TheFloorsActorBecomesTheBase) {
  const struct {
    const char* what;
    const char* platform_class;
    bool old_base_pawn;
    Lines events;
  } cases[] = {
      {"a mover", "Mover", false, {"Lift.Attach(P)"}},
      {"a mover after a pawn", "Mover", true, {"Other.Detach(P)", "P.BaseChange()", "Lift.Attach(P)"}},
      {"a pawn", "Pawn", false, {"Lift.Attach(P)", "P.BaseChange()"}},
  };
  for (const auto& c : cases) {
    WalkWorld p(0);
    const ObjId lift = p.w.add_actor(c.platform_class, "Lift");
    p.add(testing::floor_triangles(0, -500, 500, 500, 0), lift);
    const ObjId pawn = p.walker("P", {-30, 0, kStandZ});
    if (c.old_base_pawn) {
      const ObjId other = p.w.add_actor("Pawn", "Other");
      p.w.set(pawn, "Base", Value::of_object(other));
    }
    // Four substeps of 22 units: the last two stand on the lift alone.
    p.set_vector(pawn, "Velocity", {kGroundSpeed, 0, 0});
    p.set_vector(pawn, "Acceleration", {1000, 0, 0});
    phys_walking(p.vm(), pawn, 0.2f);
    EXPECT_EQ(script::arg_object(p.w.get(pawn, "Base")), lift) << c.what;
    EXPECT_EQ(p.w.event_lines(), c.events) << c.what;

    p.w.clear_events();
    p.set_vector(pawn, "Velocity", {-kGroundSpeed, 0, 0});
    p.set_vector(pawn, "Acceleration", {-1000, 0, 0});
    phys_walking(p.vm(), pawn, 0.2f);
    EXPECT_EQ(script::arg_object(p.w.get(pawn, "Base")), std::nullopt) << c.what;
  }
}

// Up a 16-unit step with StepHeight 16 and StepWidth 32 the offset is
// -(16 - d/2) in the step that climbed, d walked in it, and then decays by
// half a unit per unit walked; down the step it is the mirror image.
TEST(PhysWalking, TheStepOffsetSmoothsAStepUpAndDown) {
  constexpr float kStep = 16, kWidth = 32;
  for (const float dir : {1.0f, -1.0f}) {
    WalkWorld p;
    p.set_level({testing::box_planes({100, -500, -10}, {500, 500, kStep})});
    const float start_x = dir > 0 ? 60 : 150;
    const float start_z = dir > 0 ? kStandZ : kStandZ + kStep;
    const ObjId pawn = p.walker("P", {start_x, 0, start_z});
    p.w.set(pawn, "StepHeight", Value::of_float(kStep));
    p.w.set(pawn, "StepWidth", Value::of_float(kWidth));
    bool stepped = false;
    float offset = 0;
    for (int frame = 0; frame < 60; ++frame) {
      p.set_vector(pawn, "Velocity", {dir * 200, 0, 0});
      p.set_vector(pawn, "Acceleration", {dir * 1000, 0, 0});
      const Vec3 before = p.location(pawn);
      phys_walking(p.vm(), pawn, kFrame);
      const Vec3 after = p.location(pawn);
      const float d = core::vec_length({after.x - before.x, after.y - before.y, 0});
      const float decay = std::min(d * kStep / kWidth, kStep);
      const float dz = after.z - before.z;
      if (dz != 0) {
        ASSERT_FALSE(stepped) << dir;
        stepped = true;
        EXPECT_NEAR(dz, dir * kStep, 0.5f) << dir;
        offset = dir > 0 ? -(kStep - decay) : kStep - decay;
      } else if (offset > 0) {
        offset = std::max(offset - decay, 0.0f);
      } else if (offset < 0) {
        offset = std::min(offset + decay, 0.0f);
      }
      EXPECT_EQ(p.vector(pawn, "SavedPrePivot").z, offset) << dir << " frame " << frame;
    }
    EXPECT_TRUE(stepped) << dir << " at " << p.location(pawn).x << " " << p.location(pawn).z;
    EXPECT_EQ(offset, 0.0f) << dir;
  }
}

TEST(PhysWalking, NoTimeMovesNothingAndLeavesNoNaN) {
  for (const float dt : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    for (const float speed : {0.0f, 300.0f}) {
      WalkWorld p;
      const ObjId pawn = p.walker("P");
      p.w.world().frame_count = 32 - pawn.index % 32;  // the idle pawn's full frame
      p.set_vector(pawn, "Velocity", {speed, 0, 0});
      p.set_vector(pawn, "Acceleration", {speed, 0, 0});
      phys_walking(p.vm(), pawn, dt);
      EXPECT_EQ(p.location(pawn), (Vec3{0, 0, kStandZ})) << dt << " " << speed;
      EXPECT_TRUE(all_finite(p.vector(pawn, "Velocity"))) << dt << " " << speed;
      EXPECT_TRUE(all_finite(p.vector(pawn, "SavedPrePivot"))) << dt << " " << speed;
    }
  }
}

// An endless step brakes in at most 4096 pieces (and stops early once the
// velocity is gone); the move itself is cut into 8 substeps of 0.05.
TEST(PhysWalking, AnInfiniteStepEnds) {
  for (const float dt : {std::numeric_limits<float>::infinity(), 1e7f}) {
    WalkWorld p;
    const ObjId pawn = p.walker("P");
    p.set_vector(pawn, "Velocity", {300, 0, 0});
    phys_walking(p.vm(), pawn, dt);
    EXPECT_EQ(p.vector(pawn, "Velocity"), (Vec3{})) << dt;
    EXPECT_EQ(p.location(pawn), (Vec3{0, 0, kStandZ})) << dt;
  }
}

}  // namespace
}  // namespace qv7::world
