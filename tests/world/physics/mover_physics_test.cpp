// Keyframed movers: the glide, the key arrival, pushes and vetoes, riders.

#include "world/physics/mover_physics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "script/state.h"
#include "script/vm.h"
#include "support/scoped_env.h"
#include "core/env.h"
#include "world/actors/actor_shapes.h"
#include "world/actors/bases.h"
#include "world/lib/property_access.h"
#include "support/world_kit/movers_kit.h"
#include "world/physics/physics_world.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Rotator;
using script::Value;
using Lines = std::vector<std::string>;

// A lift box of half size 50 at (0, 0, 100), its key 1 200 units up.
struct LiftScene {
  PhysicsWorld p{testing::movers_kit()};
  // Built from p, so it has to stay declared after it: members are initialised in declaration
  // order.
  ObjId lift = p.mover("Lift", {0, 0, 100}, {50, 50, 50});
  LiftScene() {
    set_key(1, {0, 0, 200});
    p.w.set(lift, "KeyNum", Value::of_byte(1));
    p.w.set(lift, "bInterpolating", Value::of_bool(true));
  }
  // Writes the offset and the turn of key i together, so a call that leaves out the turn resets it
  // to zero. The index is not checked against the array's length.
  void set_key(std::uint8_t i, Vec3 offset, Rotator turn = {}) {
    const PropertySlot pos = find_property(p.vm(), lift, "KeyPos");
    const PropertySlot rot = find_property(p.vm(), lift, "KeyRot");
    // Array elements lie in consecutive slots, so element i is the slot of the property plus i.
    set_property_slot(p.vm(), lift, {true, pos.slot + i}, testing::vector_value(offset));
    set_property_slot(p.vm(), lift, {true, rot.slot + i}, Value::rotator(turn.pitch, turn.yaw, turn.roll));
  }
  void set(const char* property, Value v) { p.w.set(lift, property, std::move(v)); }
  float number(const char* property) { return script::arg_float(p.w.get(lift, property)); }
  Vec3 vector(const char* property) { return script::arg_vector(p.w.get(lift, property)); }
  Rotator rotation() { return script::arg_rotator(p.w.get(lift, "Rotation")); }
  void step(float dt) {
    // Tests move actors by writing their properties, so the shapes are rebuilt from the current
    // state before every step.
    rebuild_actor_shapes(p.vm());
    phys_mover(p.vm(), lift, dt);
  }
  int count(const std::string& line) {
    const Lines lines = p.w.event_lines();
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
  }
};

// Only glide type 1 eases; types 0 and 2 are both linear. In the last case a is 0.1 * 2 + 0.25 =
// 0.45, the progress is 0.45 * 0.45 * 2.1 = 0.42525 and z is about 185.05, which gives a velocity
// of about 850.5.
TEST(MoverGlide, OneStepMovesByTheGlideOfItsProgress) {
  const struct {
    const char* what;
    std::uint8_t glide;
    float rate, alpha0, dt;
  } cases[] = {
      {"linear", 0, 0.5f, 0, kTick},
      {"smooth", 1, 0.5f, 0, kTick},
      {"linear, half way", 2, 0.5f, 0.5f, kTick},
      {"smooth, half way", 1, 2, 0.25f, 0.1f},
  };
  for (const auto& c : cases) {
    LiftScene s;
    s.set("MoverGlideType", Value::of_byte(c.glide));
    s.set("PhysRate", Value::of_float(c.rate));
    s.set("PhysAlpha", Value::of_float(c.alpha0));
    s.step(c.dt);
    // The comparisons below are exact, so the order of the float operations matters here; an equal
    // formula written another way could differ in the last bit.
    const float a = c.dt * c.rate + c.alpha0;
    const float progress = c.glide == 1 ? a * a * (3 - 2 * a) : a;
    const float z = 100 + (300.0f - 100) * progress;
    EXPECT_EQ(s.number("PhysAlpha"), a) << c.what;
    EXPECT_EQ(s.vector("Location"), (Vec3{0, 0, z})) << c.what;
    EXPECT_EQ(s.vector("Velocity"), (Vec3{0, 0, (z - 100) / c.dt})) << c.what;
    // Every case ends below an alpha of 1, so the move has to stay active.
    EXPECT_TRUE(script::arg_bool(s.p.w.get(s.lift, "bInterpolating"))) << c.what;
  }
}

// In round numbers: alpha would reach 0.1 * 3 + 0.9 = 1.2, so 0.2 of the 0.3 gained lies past the
// key. That is two thirds of dt, or 0.0667 seconds, which at rate 3 brings the next move to alpha
// 0.2 and the lift to 300 - 200 * 0.2 = 260.
TEST(MoverGlide, AnOvershootKeepsItsLeftoverForTheNextMove) {
  LiftScene s;
  s.set("PhysRate", Value::of_float(3));
  s.set("PhysAlpha", Value::of_float(0.9f));
  // The handler sends the lift back to key 0 from where it stands.
  std::optional<bool> wait_left;
  std::optional<Vec3> velocity_seen;
  s.p.w.on("Mover.KeyFrameReached", {.run = [&](script::Vm& vm, std::optional<ObjId> self, std::span<Value>) {
             wait_left = vm.latent_waits.contains(*self);
             velocity_seen = script::arg_vector(get_property(vm, *self, "Velocity"));
             // The glide starts from OldPos, which still holds the height of 100 where the first
             // move began. Key 0 has no offset and ends at 100 too, so without this write the way
             // back would have no length.
             set_property(vm, *self, "OldPos", get_property(vm, *self, "Location"));
             set_property(vm, *self, "KeyNum", Value::of_byte(0));
             set_property(vm, *self, "PhysAlpha", Value::of_float(0));
             set_property(vm, *self, "bInterpolating", Value::of_bool(true));
             return script::NativeResult(Value());
           }});
  // No state code runs in this scene, so the wait is put in by hand to show that it is gone before
  // the handler is called.
  s.p.vm().latent_waits.insert_or_assign(s.lift, script::LatentWait{script::LatentWait::Other{"interpolation"}});
  // The -6 is below the 600 of the rise, so z must be replaced while x and y come through
  // unchanged.
  s.set("Velocity", Value::vector(4, 5, -6));
  const float dt = 0.1f;
  s.step(dt);

  const float raw = dt * 3 + 0.9f;
  // The part of dt past the key, as the share of the alpha gained that lies above 1.
  const float leftover = dt * (raw - 1) / (raw - 0.9f);
  const float a = leftover * 3;
  EXPECT_EQ(s.p.w.event_lines(), (Lines{"Lift.KeyFrameReached()"}));
  // An empty optional is not equal to false, so this also fails if the handler was never called.
  EXPECT_EQ(wait_left, false);
  // At the key: z is the larger of the old z and the rate times the rise.
  EXPECT_EQ(velocity_seen, (Vec3{4, 5, 3 * (300.0f - 100)}));
  EXPECT_EQ(s.number("PhysAlpha"), a);
  EXPECT_EQ(s.vector("Location"), (Vec3{0, 0, 300 + (100.0f - 300) * a}));
  // The end of the step replaces the key-arrival velocity.
  EXPECT_EQ(s.vector("Velocity"), (Vec3{0, 0, (300 + (100.0f - 300) * a - 100) / dt}));
}

// With the rule, 65000 to 500 is a turn of 65536 - 64500 = +1036 and a base of 70000 counts as
// 4464. Without it the plain difference of -64500 is used and the key's yaw stays 70005.
TEST(MoverGlide, RotationTakesTheShortWayAndEndsExactlyOnTheKey) {
  const struct {
    const char* what;
    bool shortest;
    std::int32_t old_yaw, base_yaw, key_yaw;
    float rate;  // with dt 1/60 from PhysAlpha 0; 120 reaches the key
    std::int32_t yaw;
  } cases[] = {
      {"short way across the wrap", true, 65000, 0, 500, 0.5f,
       core::float_to_int_saturating(65000.0f + 1036.0f * (kTick * 0.5f))},
      {"long way without the rule", false, 65000, 0, 500, 0.5f,
       core::float_to_int_saturating(65000.0f - 64500.0f * (kTick * 0.5f))},
      {"a turn under 10 waits", true, 0, 0, 9, 30, 0},
      {"a turn of 10 is made", true, 0, 0, 10, 30, 5},
      {"the key exactly, base taken modulo a turn", true, 0, 70000, 5, 120, 4464 + 5},
      {"the key without the rule", false, 0, 70000, 5, 120, 70005},
  };
  for (const auto& c : cases) {
    LiftScene s;
    s.set("bUseShortestRotation", Value::of_bool(c.shortest));
    s.set("OldRot", Value::rotator(0, c.old_yaw, 0));
    // The current rotation starts equal to OldRot, so the case whose turn is held back can be told
    // by a yaw that has not changed.
    s.set("Rotation", Value::rotator(0, c.old_yaw, 0));
    s.set("BaseRot", Value::rotator(0, c.base_yaw, 0));
    s.set_key(1, {0, 0, 200}, {0, c.key_yaw, 0});
    s.set("PhysRate", Value::of_float(c.rate));
    s.step(kTick);
    EXPECT_EQ(s.rotation(), (Rotator{0, c.yaw, 0})) << c.what;
  }
}

// The goal is base plus key in wrapping 32-bit arithmetic. Half of -3 is -1.5 and must give -1, so
// the result is cut toward zero and not rounded down; a NaN progress gives 0.
TEST(MoverGlide, InterpolatedMembersTruncateAndSaturate) {
  const struct {
    std::int32_t old_member, base, key;
    float progress;
    bool shortest;
    std::int32_t expected;
  } cases[] = {
      {100, 0, 99, 0.5f, false, 99},  // 99.5 truncates toward zero
      {0, 0, -3, 0.5f, false, -1},
      {0, core::kIntMax, 1, 1, false, core::kIntMin},  // the turn wraps, the float saturates
      {0, 0, 100, std::numeric_limits<float>::quiet_NaN(), false, 0},
      {0, 0, 40000, 0.5f, true, -12768},  // 40000 is -25536 the short way
  };
  for (const auto& c : cases) {
    EXPECT_EQ(interpolate_rotation_axis(c.old_member, c.base, c.key, c.progress, c.shortest), c.expected)
        << c.old_member << " " << c.key << " " << c.progress;
  }
}

// Key 8 is the first index past the end. The goal is then BasePos alone with no turn, and the 500s
// in the After properties would show up if the read ran on into them.
TEST(MoverGlide, AKeyPastTheArraysReadsAsZero) {
  for (const std::uint8_t key : {std::uint8_t{8}, std::uint8_t{9}, std::uint8_t{255}}) {
    LiftScene s;
    // Differs from the starting height of 100, so reaching the goal cannot be mistaken for staying
    // put.
    s.set("BasePos", Value::vector(0, 0, 40));
    s.set("AfterKeyPos", Value::vector(500, 500, 500));
    s.set("AfterKeyRot", Value::rotator(500, 500, 500));
    s.set("KeyNum", Value::of_byte(key));
    // At this rate alpha passes 1 within a single tick, so one step is enough to stand on the key.
    s.set("PhysRate", Value::of_float(1000));
    s.step(kTick);
    EXPECT_EQ(s.vector("Location"), (Vec3{0, 0, 40})) << int{key};
    EXPECT_EQ(s.rotation(), (Rotator{})) << int{key};
  }
}

// One case has time but no active move, the other an active move but a dt of 0. The velocity is
// distance over dt, so the second must write nothing at all.
TEST(MoverGlide, NothingIsWrittenWithoutAMoveOrWithoutTime) {
  for (const bool interpolating : {false, true}) {
    LiftScene s;
    s.set("bInterpolating", Value::of_bool(interpolating));
    s.set("PhysRate", Value::of_float(1));
    s.set("PhysAlpha", Value::of_float(0.25f));
    s.set("Velocity", Value::vector(1, 2, 3));
    s.step(interpolating ? 0.0f : kTick);
    EXPECT_EQ(s.vector("Velocity"), (Vec3{1, 2, 3}));
    EXPECT_EQ(s.number("PhysAlpha"), 0.25f);
    EXPECT_EQ(s.vector("Location"), (Vec3{0, 0, 100}));
  }
}

TEST(MoverGlide, RestartsInTheKeyHandlerAreBounded) {
  const struct {
    const char* what;
    bool reset_alpha;
    int events_at_most;
    int events_at_least;
  } cases[] = {
      // Without a reset the leftover never shrinks: the call must end.
      {"restart without a reset", false, kMaxMoverSubsteps, 1},
      // Each key takes 1/1000 of a second: 17 would fit, 16 are made.
      {"a key per thousandth", true, kMaxMoverSubsteps, kMaxMoverSubsteps},
  };
  for (const auto& c : cases) {
    LiftScene s;
    s.set("PhysRate", Value::of_float(1000));
    // The handler's property writes on the mover: raising the flag again inside the event is what
    // makes the same step go on with its leftover.
    std::vector<std::pair<std::string, Value>> restart{{"bInterpolating", Value::of_bool(true)}};
    // Without this, a move that starts at alpha 1 has a leftover of dt * (raw - 1) / (raw - 1),
    // the whole dt again, so only the substep limit can end the step.
    if (c.reset_alpha) restart.emplace_back("PhysAlpha", Value::of_float(0));
    s.p.w.on("Mover.KeyFrameReached", {.set_on_self = restart});
    s.step(17.0f / 1000);
    const int events = s.count("Lift.KeyFrameReached()");
    EXPECT_LE(events, c.events_at_most) << c.what;
    EXPECT_GE(events, c.events_at_least) << c.what;
  }
}

// The lift at (150, 0, 100) moving +x by 100 at rate 1 toward a pawn that
// stands against the wall: the push cannot clear it.
struct PinnedPawn : LiftScene {
  // Leaves a gap of one unit to the wall, the only room the pawn has to give way.
  ObjId pawn = p.pawn("Pawn", {kWallX - kPawnRadius - 1, 0, 100});
  PinnedPawn() {
    // All three must move together: the glide runs from OldPos to BasePos plus the key's offset,
    // and Location is where the lift stands now.
    for (const char* v : {"Location", "BasePos", "OldPos"}) set(v, Value::vector(150, 0, 100));
    place_owned_mesh_model(p.vm(), lift);
    set_key(1, {100, 0, 0});
    set("PhysRate", Value::of_float(1));
  }
};

TEST(MoverEncroachment, AVetoHoldsTheMoveAndItIsTriedAgain) {
  PinnedPawn s;
  s.p.w.on("Mover.EncroachingOn", {.result = Value::of_bool(true)});
  s.step(0.2f);
  EXPECT_EQ(s.vector("Location"), (Vec3{150, 0, 100}));
  // The progress is held back along with the position, so the next step tries the same 20 units
  // again and asks the pawn a second time.
  EXPECT_EQ(s.number("PhysAlpha"), 0);
  EXPECT_TRUE(script::arg_bool(s.p.w.get(s.lift, "bInterpolating")));
  // The push stands: the pawn was moved up to the wall.
  EXPECT_GT(s.p.location(s.pawn).x, kWallX - kPawnRadius - 1);
  s.step(0.2f);
  // There is no EncroachedBy here: the pawn hears that only when the move goes through.
  EXPECT_EQ(s.p.w.event_lines(), (Lines{"Lift.EncroachingOn(Pawn)", "Lift.EncroachingOn(Pawn)"}));
}

TEST(MoverEncroachment, WithoutAVetoTheMoverMovesAndTellsWhomItOverlaps) {
  PinnedPawn s;
  s.step(0.2f);
  // With no handler there is no veto, and 0.2 seconds at rate 1 cover a fifth of the 100 units:
  // 150 + 20.
  EXPECT_EQ(s.vector("Location"), (Vec3{170, 0, 100}));
  EXPECT_EQ(s.p.w.event_lines(), (Lines{"Lift.EncroachingOn(Pawn)", "Pawn.EncroachedBy(Lift)"}));
}

TEST(MoverEncroachment, RidersAreCarriedNotPushed) {
  LiftScene s;
  // The lift's top is at 100 + 50, so the rider's centre is its own half height above that.
  const ObjId rider = s.p.pawn("Rider", {0, 0, 150 + kPawnHeight});
  set_actor_base(s.p.vm(), rider, s.lift, false);
  // Drops whatever setting the base raised, so the empty list at the end speaks for the step
  // alone.
  s.p.w.clear_events();
  s.set("PhysRate", Value::of_float(0.1f));
  s.step(kTick);
  const float z = 100 + 200 * (kTick * 0.1f);
  EXPECT_EQ(s.vector("Location"), (Vec3{0, 0, z}));
  // The rider starts the carry inside the raised lift and steps out of it.
  const Vec3 at = s.p.location(rider);
  EXPECT_EQ(at.x, 0);
  EXPECT_EQ(at.y, 0);
  EXPECT_NEAR(at.z, 150 + kPawnHeight + (z - 100), 1e-4);
  EXPECT_TRUE(s.p.w.event_lines().empty());
}

TEST(MoverEncroachment, TheFirstMovingStepLogsItsRiders) {
  testing::ScopedEnv env("QV7_MOVER_LOG", std::string("1"));
  // Switches are cached once read, so the cache has to be emptied after the variable is set and
  // before the step looks at it.
  core::reset_env_cache();
  LiftScene s;
  const ObjId rider = s.p.pawn("Rider", {0, 0, 150 + kPawnHeight});
  set_actor_base(s.p.vm(), rider, s.lift, false);
  s.set("PhysRate", Value::of_float(0.1f));
  s.step(kTick);
  // The second step moves as well but must not add another line.
  s.step(kTick);
  const Lines& log = s.p.vm().script_log;
  EXPECT_EQ(std::count(log.begin(), log.end(), "mover Lift moves with 1 riders"), 1);
  // The variable is restored only when env goes out of scope, after this line; emptying the cache
  // keeps the value set here from reaching later tests.
  core::reset_env_cache();
}

}  // namespace
}  // namespace qv7::world
