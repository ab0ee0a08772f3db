// The physics dispatch: which step each mode runs, the turn after it, the
// step trace, and the end of a climb with its glide onto the ledge top.

#include "world/physics/physics_dispatch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/env.h"
#include "script/state.h"
#include "support/scoped_env.h"
#include "support/world_kit/movers_kit.h"
#include "world/lib/property_access.h"
#include "world/physics/physics_world.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Rotator;
using script::Value;
using Lines = std::vector<std::string>;

// Runs one tick per mode on a fresh world. Yaw tells which steps ran: at 600 a second one turn
// adds 600 / 60 = 10, so 10 means one of the two ran, and the 20 of mode 5 means both the spin and
// the turn toward DesiredRotation did. Modes above 11, here 200 and 255, must leave the actor
// untouched.
TEST(DispatchPhysics, EachModeRunsItsStepAndOnlyModesOneToSixTurn) {
  const struct {
    std::uint8_t mode;
    std::optional<bool> moves;  // walking and falling move as their own steps say
    std::int32_t yaw;           // from 0: rotate_to_desired adds 10, spinning adds 10
  } cases[] = {
      {0, false, 0},  {1, std::nullopt, 10},  {2, std::nullopt, 10},  {3, true, 10},   {4, true, 10},
      {5, false, 20}, {6, true, 10},   {7, false, 0},   {8, true, 0},    {9, false, 0},
      {10, true, 0},  {11, false, 0},  {200, false, 0}, {255, false, 0},
  };
  for (const auto& c : cases) {
    PhysicsWorld p{testing::movers_kit()};
    const ObjId owner = p.w.add_actor("Thing", "Owner");
    // The owner stands 500 units away from the actor, so that following it in mode 10 shows up as
    // a change of location.
    p.w.set(owner, "Location", Value::vector(500, 0, 100));
    // A mover, so that mode 8 has a move to make; flags for every other
    // mode's step.
    const ObjId a = p.mover("A", {0, 0, 100}, {10, 10, 10});
    p.w.set(a, "Physics", Value::of_byte(c.mode));
    p.w.set(a, "Velocity", Value::vector(60, 0, 0));
    p.w.set(a, "AirSpeed", Value::of_float(1000));
    p.w.set(a, "RotationRate", Value::rotator(0, 600, 0));
    // Far enough off that one step of 10 cannot reach it; a nearer target would cut the turn short
    // and spoil the sums in the table.
    p.w.set(a, "DesiredRotation", Value::rotator(0, 1000, 0));
    p.w.set(a, "bRotateToDesired", Value::of_bool(true));
    p.w.set(a, "Owner", Value::of_object(owner));
    p.w.set(a, "bTrailerAllowRotation", Value::of_bool(true));
    p.w.set(a, "bInterpolating", Value::of_bool(true));
    p.w.set(a, "PhysRate", Value::of_float(1));
    const PropertySlot keys = find_property(p.vm(), a, "KeyPos");
    set_property_slot(p.vm(), a, keys, Value::vector(60, 0, 0));
    dispatch_physics(p.vm(), a, kTick);
    // Asks whether the row has an expectation, not whether it is true: a row holding false still
    // gets its check that the actor stayed put, and only modes 1 and 2 skip it.
    if (c.moves) {
      // The braces turn the mode into an int, since a std::uint8_t would be streamed as a
      // character.
      EXPECT_EQ(p.location(a) != (Vec3{0, 0, 100}), *c.moves) << int{c.mode};
    }
    EXPECT_EQ(rotation_of(p.w, a), (Rotator{0, c.yaw, 0})) << int{c.mode};
  }
}

// Mode 6 with a velocity does move an actor, as the float row shows, so an actor that stays put
// was held back by its flag. The flag is read by the kind of value stored: a Bool or a nonzero
// Byte makes the actor static, a Float of 1 does not.
TEST(DispatchPhysics, StaticActorsAndDestroyedOnesAreSkipped) {
  const struct {
    const char* what;
    Value is_static;
    bool destroyed;
    bool moves;
  } cases[] = {
      {"static", Value::of_bool(true), false, false},
      {"static as a byte", Value::of_byte(1), false, false},
      {"a Float counts as false", Value::of_float(1), false, true},
      {"destroyed", Value::of_bool(false), true, false},
  };
  for (const auto& c : cases) {
    PhysicsWorld p{testing::movers_kit()};
    const ObjId a = p.w.add_actor("Thing", "A");
    p.w.set(a, "Location", Value::vector(0, 0, 100));
    p.w.set(a, "Physics", Value::of_byte(6));
    p.w.set(a, "Velocity", Value::vector(60, 0, 0));
    // The rows are const, so the value is cloned for the write and the table keeps its own.
    p.w.set(a, "bStatic", clone_value(c.is_static));
    // Only the flag is set, with no call to destroy_actor: the object stays in the table, and the
    // dispatch has to notice the flag itself.
    p.vm().db.objects.at(a).destroyed = c.destroyed;
    dispatch_physics(p.vm(), a, kTick);
    EXPECT_EQ(p.location(a) != (Vec3{0, 0, 100}), c.moves) << c.what;
  }
}

// A pawn high above the floor, controlled, with the given physics mode.
struct TurningPawn {
  // Must stay the first member, because the initializers of pawn and controller below add their
  // actors to this world.
  PhysicsWorld p{testing::movers_kit()};
  ObjId pawn = p.pawn("Pawn", {0, 0, 500});
  ObjId controller = p.w.add_actor("Controller", "Brain");
  explicit TurningPawn(std::uint8_t mode) {
    p.w.set(pawn, "Physics", Value::of_byte(mode));
    p.w.set(pawn, "Controller", Value::of_object(controller));
    p.w.set(controller, "Pawn", Value::of_object(pawn));
  }
};

// The controller is not made the world's player_controller, so the pawn counts as an AI pawn. Its
// speed is twice the gap, held between the rate and twice the rate. From yaw 100 to 65000 the
// short way is 636 down; 1272 is raised to 6000, which is 100 a step, and the pawn lands on 0.
// Walking and falling aim the pitch at 0 instead of the desired pitch, unless bRollToDesired is
// on: then pitch and roll both follow the desired rotation.
TEST(PawnRotation, AnAiPawnTurnsFasterTheFartherItHasToGo) {
  const struct {
    const char* what;
    std::uint8_t mode;
    bool roll_on;
    Rotator now, desired;
    std::int32_t rate;
    Rotator expected;
  } cases[] = {
      // gap 2 x 1000 lies between 600 and 1200: 1200 a second, 20 a step.
      {"yaw, clamped high", 5, false, {0, 0, 0}, {0, 1000, 0}, 600, {0, 20, 0}},
      // gap 2 x 3 = 6 is below 600: 10 a step, stopping on the target.
      {"yaw, clamped low", 5, false, {0, 0, 0}, {0, 3, 0}, 600, {0, 3, 0}},
      {"yaw the short way down", 5, false, {0, 100, 0}, {0, 65000, 0}, 6000, {0, 0, 0}},
      // Rate 0 turns at 1 to 2 a second: each step rounds to 0.
      {"rate 0 never turns", 5, false, {0, 0, 0}, {0, 1000, 0}, 0, {0, 0, 0}},
      {"walking levels the pitch and snaps the roll", 1, false, {1000, 0, 500}, {3000, 0, 0}, 6000,
       {900, 0, 0}},
      {"falling likewise", 2, false, {65000, 0, 500}, {3000, 0, 9}, 6000, {65100, 0, 0}},
      {"flying pitches toward the desired", 4, false, {1000, 0, 500}, {3000, 0, 0}, 6000, {1100, 0, 0}},
      {"rolling on", 1, true, {1000, 0, 500}, {3000, 0, 700}, 6000, {1100, 0, 600}},
      // Equal modulo a turn: not rewritten.
      {"a rotation a turn away", 5, false, {65536, 65536 + 50, 0}, {0, 50, 0}, 600, {65536, 65536 + 50, 0}},
  };
  for (const auto& c : cases) {
    TurningPawn s(c.mode);
    s.p.w.set(s.pawn, "Rotation", Value::rotator(c.now.pitch, c.now.yaw, c.now.roll));
    s.p.w.set(s.pawn, "DesiredRotation", Value::rotator(c.desired.pitch, c.desired.yaw, c.desired.roll));
    // Only the yaw rate is given, yet the pitch and roll rows move by 6000 / 60 = 100 a step: the
    // yaw rate drives all three axes.
    s.p.w.set(s.pawn, "RotationRate", Value::rotator(0, c.rate, 0));
    s.p.w.set(s.pawn, "bRollToDesired", Value::of_bool(c.roll_on));
    pawn_rotation(s.p.vm(), s.pawn, kTick);
    EXPECT_EQ(rotation_of(s.p.w, s.pawn), c.expected) << c.what;
  }
}

// Detects a write through the type of the stored value, because a rewrite with equal numbers would
// not show in a comparison of rotations.
TEST(PawnRotation, AnUnchangedRotationIsNotWritten) {
  TurningPawn s(5);
  // The yaw is stored as a Byte 7, which reads as equal to the desired 7. Writing the rotation
  // back would replace it with the integer members of an ordinary rotator.
  s.p.w.set(s.pawn, "Rotation", Value::of_struct({Value::of_byte(0), Value::of_byte(7), Value::of_byte(0)}));
  s.p.w.set(s.pawn, "DesiredRotation", Value::rotator(0, 7, 0));
  pawn_rotation(s.p.vm(), s.pawn, kTick);
  EXPECT_TRUE(s.p.w.get(s.pawn, "Rotation").member(1).is(script::ValueTag::Byte));
}

// The controller's desired pitch and yaw are copied to the pawn, which keeps its own desired roll
// of 9. The pawn then turns at the controller's EnemyTurnSpeed, and its new pitch and yaw go back
// to the controller, whose roll of 33 stays. The controller's yaw shows the copying: turning from
// its own 5 would give 55, but it ends on the pawn's 50.
TEST(PawnRotation, ThePlayersPawnTurnsTowardItsControllersWish) {
  TurningPawn s(1);
  // Makes this the player's pawn; without it the pawn would turn by the AI rule.
  s.p.w.world().player_controller = s.controller;
  s.p.w.set(s.controller, "bRotateToDesired", Value::of_bool(true));
  s.p.w.set(s.controller, "DesiredRotation", Value::rotator(2000, 1000, 77));
  s.p.w.set(s.controller, "Rotation", Value::rotator(0, 5, 33));
  s.p.w.set(s.controller, "EnemyTurnSpeed", Value::of_float(1500));
  s.p.w.set(s.pawn, "DesiredRotation", Value::rotator(0, 0, 9));
  s.p.w.set(s.pawn, "Rotation", Value::rotator(0, 0, 400));
  s.p.w.set(s.pawn, "bRollToDesired", Value::of_bool(true));
  pawn_rotation(s.p.vm(), s.pawn, kTick);
  // Step: 1500 x 2 / 60 = 50.
  EXPECT_EQ(script::arg_rotator(s.p.w.get(s.pawn, "DesiredRotation")), (Rotator{2000, 1000, 9}));
  EXPECT_EQ(rotation_of(s.p.w, s.pawn), (Rotator{50, 50, 350}));
  EXPECT_EQ(rotation_of(s.p.w, s.controller), (Rotator{50, 50, 33}));
}

// bRotateToDesired is left unset on the controller, so a speed that would turn the pawn by 50 a
// step has no effect, and the roll of 400 is not snapped to 0 as an AI pawn's would be.
TEST(PawnRotation, ThePlayersPawnHoldsStillWithoutRotateToDesiredButItsVolumeIsUpdated) {
  TurningPawn s(5);
  s.p.w.world().player_controller = s.controller;
  s.p.w.set(s.controller, "DesiredRotation", Value::rotator(2000, 1000, 0));
  s.p.w.set(s.controller, "EnemyTurnSpeed", Value::of_float(1500));
  s.p.w.set(s.pawn, "Rotation", Value::rotator(0, 0, 400));
  // Mode 5 also spins the pawn by this rate, so it is zero to keep the spin out of the result.
  s.p.w.set(s.pawn, "RotationRate", Value::rotator(0, 0, 0));
  dispatch_physics(s.p.vm(), s.pawn, kTick);
  EXPECT_EQ(rotation_of(s.p.w, s.pawn), (Rotator{0, 0, 400}));
  EXPECT_TRUE(script::arg_object(s.p.w.get(s.pawn, "PhysicsVolume")).has_value());
}

// A turn would show either as 100 units of yaw or as the roll of 400 snapped to 0, so an unchanged
// rotation rules out both.
TEST(PawnRotation, ModesOutsideOneToSixNeitherTurnNorUpdateTheVolume) {
  for (const std::uint8_t mode : {std::uint8_t{7}, std::uint8_t{9}, std::uint8_t{10}, std::uint8_t{11}}) {
    TurningPawn s(mode);
    s.p.w.set(s.pawn, "Rotation", Value::rotator(0, 0, 400));
    s.p.w.set(s.pawn, "DesiredRotation", Value::rotator(0, 1000, 0));
    s.p.w.set(s.pawn, "RotationRate", Value::rotator(0, 6000, 0));
    dispatch_physics(s.p.vm(), s.pawn, kTick);
    EXPECT_EQ(rotation_of(s.p.w, s.pawn), (Rotator{0, 0, 400})) << int{mode};
    EXPECT_FALSE(script::arg_object(s.p.w.get(s.pawn, "PhysicsVolume")).has_value()) << int{mode};
  }
}

// An empty suffix selects all moving actors, a text selects those whose name ends in it, and an
// unset variable turns the trace off. "Still" has no physics mode set and so gets no line in any
// row.
TEST(DispatchPhysics, TheStepTraceNamesEveryMovingActorItSelects) {
  const struct {
    const char* what;
    std::optional<std::string> suffix;
    Lines expected;
  } cases[] = {
      {"all", std::string(""),
       {"step: Floater phys 5 at [0, 0, 500] ext [25, 25, 44] vel [1, 2, 3] down None thin None",
        "step: Stander phys 5 at [0, 0, 45] ext [25, 25, 44] vel [0, 0, 0] down Some((0.031249998, Vec3(0.0, 0.0, 1.0))) "
        "thin Some((0.031249998, Vec3(0.0, 0.0, 1.0)))"}},
      {"a suffix", std::string("ander"),
       {"step: Stander phys 5 at [0, 0, 45] ext [25, 25, 44] vel [0, 0, 0] down Some((0.031249998, Vec3(0.0, 0.0, 1.0))) "
        "thin Some((0.031249998, Vec3(0.0, 0.0, 1.0)))"}},
      {"off", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    testing::ScopedEnv env("QV7_STEP_DEBUG", c.suffix);
    // The variable's value is cached, so the cache must be emptied after each change or a row
    // would run with the setting of the one before.
    core::reset_env_cache();
    PhysicsWorld p{testing::movers_kit()};
    const ObjId floater = p.pawn("Floater", {0, 0, 500});
    p.w.set(floater, "Velocity", Value::vector(1, 2, 3));
    // One unit above the floor: the 30-unit trace stops after (1 - 1/16) / 30.
    const ObjId stander = p.pawn("Stander", {0, 0, 45});
    const ObjId still = p.pawn("Still", {0, 0, 45});
    for (const ObjId a : {floater, stander}) p.w.set(a, "Physics", Value::of_byte(5));
    ::testing::internal::CaptureStderr();
    // Only the dispatch runs under the capture, which keeps output of the world's setup out of the
    // comparison. The capture has to be closed before the next row, as gtest allows one at a time.
    for (const ObjId a : {floater, stander, still}) dispatch_physics(p.vm(), a, kTick);
    const std::string out = ::testing::internal::GetCapturedStderr();
    std::string expected;
    for (const std::string& line : c.expected) expected += line + "\n";
    EXPECT_EQ(out, expected) << c.what;
  }
  // The last ScopedEnv is out of scope here; emptying the cache again keeps this test's setting
  // from reaching later tests.
  core::reset_env_cache();
}

// A pawn in the state "Mounting" whose climb toward `top` was accepted.
struct Climb {
  PhysicsWorld p{testing::movers_kit()};
  ObjId pawn = p.pawn("Climber", {100, 0, 100});
  explicit Climb(Vec3 top) {
    p.w.set(pawn, "Physics", Value::of_byte(5));
    // With mode 5 this turns the pawn by 10 a step, so a changed rotation tells that the mode step
    // ran.
    p.w.set(pawn, "RotationRate", Value::rotator(0, 600, 0));
    p.w.world().pending_mount = PendingMount{pawn, top, kMountRecorded};
  }
  // Returns void because ASSERT_TRUE needs it. A failure leaves only this helper; the calling test
  // goes on.
  void enter(const char* state) {
    ASSERT_TRUE(script::goto_state(p.vm(), pawn, p.vm().db.intern_name(state), script::kNoneName).ok());
  }
  void step() { dispatch_physics(p.vm(), pawn, kTick); }
};

// The record goes from recorded to seen to none. It advances only when a step finds the pawn in
// its mount state, so a step before the state is entered must not be taken for the end of the
// climb.
TEST(ClimbEnd, TheClimbEndsWhenThePawnLeavesItsMountState) {
  Climb c({100, 100, 200});
  c.step();
  EXPECT_EQ(c.p.w.world().pending_mount.state, kMountRecorded);  // never in a mount state yet
  c.enter("Mounting");
  c.step();
  EXPECT_EQ(c.p.w.world().pending_mount.state, kMountSeen);
  c.enter("Idle");
  c.step();
  EXPECT_EQ(c.p.w.world().pending_mount.state, kMountNone);
  EXPECT_TRUE(c.p.w.world().ledge_glide.active);
}

TEST(ClimbEnd, AFreeTopNearEnoughStartsAGlideThatEndsWithinItsTime) {
  const Vec3 top{100, 100, 200};  // 100 up and 100 aside
  Climb c(top);
  c.enter("Mounting");
  // This step has to run while the pawn is still in "Mounting": it marks the climb as seen, and
  // without it leaving the state would not count as an end.
  c.step();
  c.enter("Idle");
  int steps = 0;
  // The comparison is exact, so the glide must land on the top itself and not merely close to it.
  // The limit of 100 ends the loop if it never arrives.
  while (c.p.location(c.pawn) != top && steps < 100) {
    const Rotator before = rotation_of(c.p.w, c.pawn);
    c.step();
    ++steps;
    // The spin (the mode step) waits for the glide, and resumes with the
    // call that finishes it.
    const bool arrived = c.p.location(c.pawn) == top;
    EXPECT_EQ(rotation_of(c.p.w, c.pawn) != before, arrived) << steps;
  }
  // At 60 steps a second 0.35 s is 21 steps, counting the one that starts the glide.
  EXPECT_LE(steps, 21);  // 0.35 s
  EXPECT_FALSE(c.p.w.world().ledge_glide.active);
  EXPECT_EQ(c.p.vm().script_log,
            (Lines{"mount: the climb ended at [100, 0, 100]; the pawn glides onto the ledge top at [100, 100, 200]"}));
  EXPECT_EQ(script::arg_vector(c.p.w.get(c.pawn, "Velocity")), (Vec3{}));
}

// Three climbs that end without a glide. The first top is 9 aside and 11.9 up, close enough to
// count as reached; the second is 161 away, just over the limit. The third is about 135 away and
// so within reach, but a pawn 44 high on each side of its centre would stand in the floor at
// height 10. Only that last case is logged.
TEST(ClimbEnd, OnTopAlreadyTooFarOrBlocked) {
  const struct {
    const char* what;
    Vec3 top;
    Lines log;
  } cases[] = {
      {"within 12 up and 10 aside", {109, 0, 111.9f}, {}},
      {"more than 160 away", {100, 161, 100}, {}},
      {"a blocked top", {100, 100, 10},
       {"mount: the climb ended at [100, 0, 100], away from the ledge top [100, 100, 10], which is not free"}},
  };
  for (const auto& k : cases) {
    Climb c(k.top);
    c.enter("Mounting");
    c.step();
    c.enter("Idle");
    c.step();
    EXPECT_EQ(c.p.w.world().pending_mount.state, kMountNone) << k.what;
    EXPECT_FALSE(c.p.w.world().ledge_glide.active) << k.what;
    EXPECT_EQ(c.p.vm().script_log, k.log) << k.what;
  }
}

}  // namespace
}  // namespace qv7::world
