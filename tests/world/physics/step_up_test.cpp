// Step-up and wall contact: climbing steps, retrying a wall with the rest
// of the move, the redirect, steep slopes, HitWall's rule, the failed-step
// line and the blocked-hit log.

#include "world/physics/step_up.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/env.h"
#include "script/vm.h"
#include "support/scoped_env.h"
#include "world/physics/actor_sweep.h"
#include "world/physics/phys_walking.h"
#include "world/physics/walk_world.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using Lines = std::vector<std::string>;

constexpr float kRiserX = 100;
// Where a pawn touches the riser at x = kRiserX (the BSP stops 1/16 short).
constexpr float kTouchX = kRiserX - kPawnRadius - kBspSkin;
const std::string kWallHit = "HitWall(Struct(Float(-1.0), Float(0.0), Float(0.0)), Object(None))";

// A step of `height` from x = kRiserX on the level ground.
void add_step(WalkWorld& p, float height, std::vector<std::vector<assets::Plane>> more = {}) {
  more.insert(more.begin(), testing::block_planes({kRiserX, -500, -10}, {600, 500, height}));
  p.set_level(std::move(more));
}

// The blocking hit of a walk from where the pawn stands along `delta`.
TraceHit walk_into(WalkWorld& p, ObjId pawn, Vec3 delta) {
  const TraceHit hit = sweep_actor(p.vm(), pawn, delta);
  EXPECT_TRUE(hit.hit());
  return hit;
}

TEST(StepUp, AWalkingPawnClimbsA20UnitStep) {
  WalkWorld p;
  add_step(p, 20);
  const ObjId pawn = p.walker("P", {60, 0, kStandZ});
  for (int frame = 0; frame < 30; ++frame) {
    p.set_vector(pawn, "Velocity", {kGroundSpeed, 0, 0});
    p.set_vector(pawn, "Acceleration", {1000, 0, 0});
    phys_walking(p.vm(), pawn, kFrame);
  }
  const Vec3 at = p.location(pawn);
  EXPECT_GT(at.x, kRiserX + kPawnRadius);
  // Set down on the tread by the step-up's drop, within the floor gap.
  EXPECT_GE(at.z, 20 + kPawnHeight);
  EXPECT_LE(at.z, 20 + kStandZ);
  EXPECT_EQ(p.w.event_lines(), Lines{});
}

// A 30-unit step is out of the lift's reach. A move that gets across some
// way first retries from the ground with what is left (and the retry meets
// the riser at once); one that starts at the riser hits the wall and slides.
TEST(StepUp, A30UnitStepIsRetriedOrSlidAlong) {
  const struct {
    const char* what;
    float start_x;
    Vec3 delta;
  } cases[] = {
      {"long, recursing", kTouchX - 19, {40, 10, 0}},
      {"short, at the riser", kTouchX, {4, 10, 0}},
  };
  for (const auto& c : cases) {
    WalkWorld p;
    add_step(p, 30);
    const ObjId pawn = p.walker("P", {c.start_x, 0, kStandZ});
    p.set_vector(pawn, "Acceleration", {1, 0, 0});  // accelerating, straight at the wall
    p.w.set(pawn, "Physics", Value::of_byte(0));    // no redirect, no slope probes
    const TraceHit hit = {kHitLevel, {}, 0, p.location(pawn), {-1, 0, 0}};
    step_up(p.vm(), pawn, c.delta, hit, 0);
    const Vec3 at = p.location(pawn);
    EXPECT_NEAR(at.x, kTouchX, 0.05f) << c.what;
    EXPECT_GT(at.y, 0.0f) << c.what;  // slid along the riser
    EXPECT_NEAR(at.z, kStandZ, 0.1f) << c.what;
    EXPECT_EQ(p.w.event_lines(), Lines{"P." + kWallHit}) << c.what;
  }
}

// A pawn against a tall wall, pressing diagonally, tries its step the way it
// wants to go (at least 6 long) and so slides along the wall; a pawn whose
// acceleration points nowhere keeps the blocked delta and stays.
TEST(StepUp, AtACornerTheStepGoesTheWayThePawnWants) {
  const struct {
    Vec3 accel;
    float slid;
  } cases[] = {{{1, 1, 0}, 4.2426405f}, {{0, 0, 0}, 0}};
  for (const auto& c : cases) {
    WalkWorld p;
    add_step(p, 300);
    const ObjId pawn = p.walker("P", {kTouchX, 0, kStandZ});
    p.set_vector(pawn, "Acceleration", c.accel);
    p.possess(pawn);  // HitWall also when not accelerating
    const TraceHit hit = walk_into(p, pawn, {2, 0, 0});
    step_up(p.vm(), pawn, {1, 0, 0}, hit, 0);
    EXPECT_NEAR(p.location(pawn).y, c.slid, 0.02f) << c.accel.x;
    EXPECT_NEAR(p.location(pawn).z, kStandZ, 0.1f) << c.accel.x;
  }
}

// A wedge of normal Z 0.5, 10 long, from x = kRiserX: with 26 free units
// above and room ahead the pawn steps onto it; under a low ceiling it only
// slides.
TEST(StepUp, ASteepSlopeIsSteppedOnlyWithRoomAbove) {
  for (const bool ceiling : {false, true}) {
    WalkWorld p;
    std::vector<std::vector<assets::Plane>> level = {testing::ramp_planes(kRiserX, -500, -1, 10, 1000, 0.5f)};
    if (ceiling) level.push_back(testing::block_planes({-500, -500, 2 * kPawnHeight + 10}, {kRiserX, 500, 200}));
    p.set_level(level);
    const ObjId pawn = p.walker("P", {kTouchX - 2, 0, kStandZ});
    p.set_vector(pawn, "Acceleration", {1000, 0, 0});
    const TraceHit hit = walk_into(p, pawn, {6, 0, 0});
    EXPECT_NEAR(hit.normal.z, 0.5f, 1e-4f);
    const float x = p.location(pawn).x;
    step_up(p.vm(), pawn, {6.0f * (1 - hit.time), 0, 0}, hit, 0);
    const Vec3 at = p.location(pawn);
    if (ceiling) {
      EXPECT_NEAR(at.x, x, 0.01f);
      EXPECT_NEAR(at.z, kStandZ, 0.1f);
      EXPECT_EQ(p.w.event_lines().size(), 1u);
    } else {
      EXPECT_GT(at.x, x + 1);
      EXPECT_GT(at.z, kStandZ + 1);
      EXPECT_EQ(p.w.event_lines(), Lines{});
    }
  }
}

TEST(HitWall, ThePawnHearsOfWallsThatAreNoPawnsWhenItPressesOrIsThePlayer) {
  const struct {
    const char* what;
    const char* wall_class;  // nullptr: the level
    bool accelerating;
    bool player;
    Lines events;
  } cases[] = {
      {"level, accelerating", nullptr, true, false, {"P." + kWallHit}},
      {"level, idle AI", nullptr, false, false, {}},
      {"level, idle player", nullptr, false, true, {"P." + kWallHit}},
      {"a thing", "Thing", true, false, {"P.HitWall(Struct(Float(-1.0), Float(0.0), Float(0.0)), W)"}},
      {"a pawn", "Pawn", true, false, {}},
      {"a pawn, player", "HopletPawn", true, true, {}},
  };
  for (const auto& c : cases) {
    WalkWorld p;
    const ObjId pawn = p.walker("P");
    if (c.player) p.possess(pawn);
    if (c.accelerating) p.set_vector(pawn, "Acceleration", {0, 0, 0.01f});
    TraceHit hit{kHitLevel, {}, 0.5f, {}, {-1, 0, 0}};
    if (c.wall_class) {
      hit.kind = kHitActor;
      hit.actor = p.w.add_actor(c.wall_class, "W");
    }
    hit_wall(p.vm(), pawn, hit);
    EXPECT_EQ(p.w.event_lines(), c.events) << c.what;
  }
}

// The handler makes the pawn fall: no slide, and it stays lifted.
TEST(StepUp, AHandlerThatMakesThePawnFallEndsTheStep) {
  WalkWorld p;
  add_step(p, 30);
  const ObjId pawn = p.walker("P", {kTouchX, 0, kStandZ});
  p.set_vector(pawn, "Acceleration", {1, 0, 0});
  p.w.on("Actor.HitWall", {.set_on_self = {{"Physics", Value::of_byte(kPhysFalling)}}});
  const TraceHit hit = walk_into(p, pawn, {2, 0, 0});
  step_up(p.vm(), pawn, {4, 10, 0}, hit, 0);
  EXPECT_EQ(p.location(pawn).y, 0.0f);
  EXPECT_EQ(p.location(pawn).z, kStandZ + 26);
  EXPECT_EQ(p.w.event_lines(), Lines{"P." + kWallHit});
}

// A step-up that gets nowhere is logged for the player's pawn, by the
// outermost call only.
TEST(StepUp, TheFailedStepLineIsThePlayersOuterCallsOnly) {
  const struct {
    const char* what;
    bool player;
    std::uint32_t depth;
    bool logged;
  } cases[] = {{"player", true, 0, true}, {"AI", false, 0, false}, {"player, nested", true, 1, false}};
  for (const auto& c : cases) {
    WalkWorld p;
    add_step(p, 300);
    const ObjId pawn = p.walker("P", {kTouchX, 0, kStandZ});
    if (c.player) p.possess(pawn);
    const TraceHit hit = walk_into(p, pawn, {2, 0, 0});
    const std::size_t before = p.vm().script_log.size();
    step_up(p.vm(), pawn, {3, 0, 0}, hit, c.depth);
    const auto& log = p.vm().script_log;
    ASSERT_EQ(log.size(), before + (c.logged ? 1 : 0)) << c.what;
    if (!c.logged) continue;
    EXPECT_EQ(log.back(),
              "stepup failed at [74.9375, 0, 44.5]: velocity [0, 0, 0] accel [0, 0, 0] face (-1.00,0.00,0.00) "
              "time 0.000 steppable true wanted [3, 0, 0] lifted 26.0 across [0, 0, 0] then hit "
              "(-1.00,0.00,0.00) at 0.000")
        << c.what;
  }
}

TEST(HitLog, OnceIn30FramesWhileSwitchedOn) {
  const struct {
    std::uint64_t frame;
    bool on;
    const char* wall;  // nullptr: the level
    std::string line;
  } cases[] = {
      {60, true, nullptr, "blocked: P at [0, 0, 44.5] by the level normal [-1, 0, 0]\n"},
      {30, true, "W", "blocked: P at [0, 0, 44.5] by W normal [-1, 0, 0]\n"},
      {31, true, nullptr, ""},
      {60, false, nullptr, ""},
  };
  for (const auto& c : cases) {
    testing::ScopedEnv env("QV7_HIT_LOG", c.on ? std::optional<std::string>("") : std::nullopt);
    core::reset_env_cache();
    WalkWorld p;
    const ObjId pawn = p.walker("P");
    p.w.world().frame_count = c.frame;
    TraceHit hit{kHitLevel, {}, 0.5f, {}, {-1, 0, 0}};
    if (c.wall) {
      hit.kind = kHitActor;
      hit.actor = p.w.add_actor("Thing", c.wall);
    }
    ::testing::internal::CaptureStderr();
    hit_log(p.vm(), pawn, hit);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line) << c.frame;
    core::reset_env_cache();
  }
}

}  // namespace
}  // namespace qv7::world
