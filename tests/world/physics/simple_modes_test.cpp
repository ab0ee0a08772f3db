// The small physics modes: flying, rotating, turning to a desired yaw,
// trailers and projectiles.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/numeric.h"
#include "world/actors/actor_shapes.h"
#include "world/actors/bases.h"
#include "world/lib/property_access.h"
#include "world/physics/flying_rotating.h"
#include "support/world_kit/movers_kit.h"
#include "world/physics/physics_world.h"
#include "world/physics/projectile.h"
#include "world/physics/trailer.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Rotator;
using script::Value;
using script::ValueTag;
using Lines = std::vector<std::string>;

// Runs single steps of the simple physics modes and compares the actor's properties afterwards
// with values worked out by hand or by formula. Apart from the direction table, which calls a
// plain conversion, each case builds its own PhysicsWorld on the movers kit, writes properties by
// name, calls one physics function directly and reads the properties back. Nothing carries over
// from one table row to the next. Rotations count 65536 units to a full turn, and most steps last
// kTick, so rates per second are divided by 60. The projectile tests share a fixture and also
// check the script events, in order.
Vec3 vector_of(testing::KitWorld& w, ObjId a, const char* p) { return script::arg_vector(w.get(a, p)); }

// Coasting at 120 for a sixtieth of a second keeps 11/12 of the speed, 110. In the capped row 600
// * 0.1 + 300 * 0.5 gives 210, which is scaled back to 200.
TEST(Flying, VelocityIsDampedAcceleratedAndCapped) {
  const struct {
    const char* what;
    Vec3 acceleration, velocity;
    float air_speed, dt;
  } cases[] = {
      {"coasting slows by 1 - 1/12", {}, {120, 0, 0}, 1000, kTick},
      {"stops at dt 0.2", {}, {120, 0, 0}, 1000, 0.2f},
      {"stops past dt 0.2", {}, {120, 0, 0}, 1000, 0.5f},
      {"accelerating", {0, 60, 0}, {120, 0, 0}, 1000, kTick},
      {"air speed 0 allows 1", {}, {120, 0, 0}, 0, kTick},
      {"capped at the air speed", {0, 0, 600}, {0, 0, 300}, 200, 0.1f},
  };
  for (const auto& c : cases) {
    PhysicsWorld p{testing::movers_kit()};
    const ObjId bird = p.w.add_actor("Thing", "Bird");
    p.w.set(bird, "Location", Value::vector(0, 0, 100));
    p.w.set(bird, "Acceleration", testing::vector_value(c.acceleration));
    p.w.set(bird, "Velocity", testing::vector_value(c.velocity));
    p.w.set(bird, "AirSpeed", Value::of_float(c.air_speed));
    phys_flying(p.vm(), bird, c.dt);
    // The damping factor is held at 0: at dt 0.5 it would otherwise be 1 - 2.5 = -1.5 and throw
    // the actor backwards. The acceleration's share is added undamped.
    Vec3 v = c.acceleration * c.dt + c.velocity * std::max(1 - 5 * c.dt, 0.0f);
    // The cap has a floor of 1, so with air speed 0 the 110 left after damping becomes 1 rather
    // than 0.
    const float top = std::max(c.air_speed, 1.0f);
    if (core::vec_length(v) > top) v = v * (top / core::vec_length(v));
    // No tolerance is given, so a change in the order of float operations, here or in phys_flying,
    // can fail this check by rounding alone.
    EXPECT_EQ(vector_of(p.w, bird, "Velocity"), v) << c.what;
    // The move uses the velocity after damping and capping, not the one the step began with.
    EXPECT_EQ(p.location(bird), (Vec3{0, 0, 100} + v * c.dt)) << c.what;
  }
}

// A rate of 16384 gives 273.07 units in a tick, truncated to 273. From 65500 that makes 65773,
// which wraps to 237; from 100 backwards it makes -173, which wraps to 65363. In the mixed row 200
// + 120.5 / 60 comes to 202.
TEST(Rotating, EachMemberTurnsByItsRateTruncatedAndWraps) {
  const struct {
    const char* what;
    Value rotation, rate;
    float dt;
    Value expected;  // Empty: nothing changes
  } cases[] = {
      {"273 a step", Value::rotator(0, 0, 0), Value::rotator(0, 16384, 0), kTick, Value::rotator(0, 273, 0)},
      {"65500 wraps to 237", Value::rotator(0, 65500, 0), Value::rotator(0, 16384, 0), kTick,
       Value::rotator(0, 237, 0)},
      {"backwards below zero", Value::rotator(100, 0, 0), Value::rotator(-16384, 0, 0), kTick,
       Value::rotator(65536 + 100 - 273, 0, 0)},
      {"members of other kinds",
       Value::of_struct({Value::of_float(1.9f), Value::of_byte(200), Value::of_bool(true)}),
       Value::of_struct({Value::of_int(60), Value::of_float(120.5f), Value::of_int(0)}), kTick,
       Value::rotator(2, 202, 1)},
      {"a two-member rate", Value::rotator(0, 5, 0), Value::of_struct({Value::of_int(1), Value::of_int(16384)}),
       kTick, Value()},
  };
  for (const auto& c : cases) {
    PhysicsWorld p{testing::movers_kit()};
    const ObjId top = p.w.add_actor("Thing", "Top");
    const ObjId rider = p.w.add_actor("Thing", "Rider");
    p.w.set(rider, "Location", Value::vector(100, 0, 0));
    set_actor_base(p.vm(), rider, top, false);
    // The table's rotation is read again as the expectation when nothing should change, so the
    // actor gets a clone.
    p.w.set(top, "Rotation", clone_value(c.rotation));
    p.w.set(top, "RotationRate", clone_value(c.rate));
    phys_rotating(p.vm(), top, c.dt);
    const Value after = p.w.get(top, "Rotation");
    if (c.expected.is(ValueTag::Empty)) {
      EXPECT_EQ(rotation_of(p.w, top), script::arg_rotator(c.rotation)) << c.what;
      // The rider stands 100 out along x and a yaw would swing it aside, so its unmoved location
      // shows that the refused turn did not reach it either.
      EXPECT_EQ(p.location(rider), (Vec3{100, 0, 0})) << c.what;
      continue;
    }
    // Checked with ASSERT because the loop below reads three members. Whatever kinds went in, the
    // turned rotation must come out as three Ints.
    ASSERT_EQ(after.member_count(), 3u) << c.what;
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(after.member(i).is(ValueTag::Int)) << c.what;
    EXPECT_EQ(rotation_of(p.w, top), script::arg_rotator(c.expected)) << c.what;
  }
}

// The rate of 16384 * 60 makes one tick a quarter turn. The pawn's offset from the platform, (100,
// 0, 50), becomes (0, 100, 50), which puts it at (0, 100, 100) in the world, and its own yaw of 7
// is kept and added to.
TEST(Rotating, ASpinningPlatformCarriesItsPawns) {
  PhysicsWorld p{testing::movers_kit()};
  const ObjId platform = p.w.add_actor("Thing", "Platform");
  p.w.set(platform, "Location", Value::vector(0, 0, 50));
  p.w.set(platform, "RotationRate", Value::rotator(0, 16384 * 60, 0));
  const ObjId pawn = p.pawn("Pawn", {100, 0, 100});
  p.w.set(pawn, "Rotation", Value::rotator(0, 7, 0));
  set_actor_base(p.vm(), pawn, platform, false);
  phys_rotating(p.vm(), platform, kTick);
  EXPECT_EQ(rotation_of(p.w, platform), (Rotator{0, 16384, 0}));
  const Vec3 at = p.location(pawn);
  // The tolerance on x and y leaves room for the rounding of a rotated offset; a pure yaw must
  // leave z exactly as it was.
  EXPECT_NEAR(at.x, 0, 1e-3);
  EXPECT_NEAR(at.y, 100, 1e-3);
  EXPECT_EQ(at.z, 100);
  EXPECT_EQ(rotation_of(p.w, pawn), (Rotator{0, 16384 + 7, 0}));
}

// The step is the size of rate * dt, truncated, but at least 1, and it stops at the desired yaw.
// From 65000 to 100 the short way is 636 units up through the wrap; a rate of 60000 allows 1000,
// so the yaw lands on 100 without overshooting. The smallest rate is a row of its own because its
// size does not fit the same integer type.
TEST(RotateToDesired, TheYawTurnsTheShortWayByAtLeastOneUnit) {
  const struct {
    const char* what;
    std::int32_t yaw, desired, rate;
    std::int32_t expected;
  } cases[] = {
      {"rate 0 still turns a unit", 0, 100, 0, 1},
      {"rate 119 still turns a unit", 0, 100, 119, 1},
      {"rate 120 turns 2", 0, 100, 120, 2},
      {"up across the wrap", 65000, 100, 60000, 100},
      {"down across the wrap", 100, 65000, 60000, 65000},
      {"a negative rate counts by size", 0, 1000, -600, 10},
      {"the smallest rate", 0, 1000, core::kIntMin, 1000},
      {"already there", 300, 300, 600, 300},
  };
  for (const auto& c : cases) {
    PhysicsWorld p{testing::movers_kit()};
    const ObjId turret = p.w.add_actor("Thing", "Turret");
    p.w.set(turret, "bRotateToDesired", Value::of_bool(true));
    // The Float pitch and Byte roll differ in kind from the Int expected for the yaw, so the
    // checks below can tell whether those members were rewritten.
    p.w.set(turret, "Rotation", Value::of_struct({Value::of_float(2.5f), Value::of_int(c.yaw), Value::of_byte(9)}));
    p.w.set(turret, "DesiredRotation", Value::rotator(500, c.desired, 500));
    p.w.set(turret, "RotationRate", Value::rotator(0, c.rate, 0));
    rotate_to_desired(p.vm(), turret, kTick);
    const Value after = p.w.get(turret, "Rotation");
    EXPECT_EQ(script::arg_int(after.member(1)), c.expected) << c.what;
    // Pitch and roll keep their values and their kinds.
    EXPECT_TRUE(after.member(0).is(ValueTag::Float)) << c.what;
    EXPECT_TRUE(after.member(2).is(ValueTag::Byte)) << c.what;
    EXPECT_TRUE(after.member(1).is(ValueTag::Int)) << c.what;
  }
}

// The short rate does hold a yaw rate of 600 at index 1, so what has to stop the turn is the
// member count, not a missing yaw.
TEST(RotateToDesired, NothingTurnsWithoutTheFlagOrWithMalformedRotators) {
  const struct {
    const char* what;
    bool flag;
    Value rate;
  } cases[] = {
      {"flag off", false, Value::rotator(0, 600, 0)},
      {"a two-member rate", true, Value::of_struct({Value::of_int(0), Value::of_int(600)})},
  };
  for (const auto& c : cases) {
    PhysicsWorld p{testing::movers_kit()};
    const ObjId turret = p.w.add_actor("Thing", "Turret");
    p.w.set(turret, "bRotateToDesired", Value::of_bool(c.flag));
    // The yaw starts as a Byte so that its kind serves as the mark of an untouched member.
    p.w.set(turret, "Rotation", Value::of_struct({Value::of_byte(1), Value::of_byte(2), Value::of_byte(3)}));
    p.w.set(turret, "DesiredRotation", Value::rotator(0, 100, 0));
    p.w.set(turret, "RotationRate", clone_value(c.rate));
    rotate_to_desired(p.vm(), turret, kTick);
    EXPECT_TRUE(p.w.get(turret, "Rotation").member(1).is(ValueTag::Byte)) << c.what;
  }
}

// A trailer moves only with an owner and no base. For draw type 1 the rotation stays and the flags
// pick the spot: PrePivot wins over the distance behind, even when both flags are set. For draw
// type 2 the spot is the owner's and the flags pick the rotation: the owner's, its own, or against
// the owner's velocity.
TEST(Trailer, FollowsItsOwnerAndFacesAsItsFlagsSay) {
  const Vec3 owner_at{10, 20, 30};
  const Value owner_rotation = Value::rotator(8192, 16384, 0);
  const struct {
    const char* what;
    std::uint8_t draw_type;
    bool has_owner, based, pre_pivot, same, allow_rotation;
    Vec3 owner_velocity;
    Vec3 location;
    Value rotation;
  } cases[] = {
      {"no owner", 2, false, false, false, false, false, {}, {1, 2, 3}, Value::rotator(1, 2, 3)},
      {"based", 2, true, true, false, false, false, {}, {1, 2, 3}, Value::rotator(1, 2, 3)},
      {"sprite with PrePivot", 1, true, false, true, true, false, {}, owner_at + Vec3{0, 0, 5},
       Value::rotator(1, 2, 3)},
      {"sprite behind by Mass", 1, true, false, false, true, false, {},
       owner_at - rotator_value_direction(owner_rotation) * 20, Value::rotator(1, 2, 3)},
      {"sprite on the owner", 1, true, false, false, false, false, {}, owner_at, Value::rotator(1, 2, 3)},
      {"same rotation", 2, true, false, false, true, false, {}, owner_at, Value::rotator(8192, 16384, 0)},
      {"own rotation", 2, true, false, false, true, true, {}, owner_at, Value::rotator(1, 2, 3)},
      {"resting owner: straight up", 2, true, false, false, false, false, {0.005f, 0, 0}, owner_at,
       Value::rotator(16384, 0, 0)},
      {"owner along +x: faces -x", 2, true, false, false, false, false, {300, 0, 0}, owner_at,
       Value::rotator(0, 32768, 0)},
      {"owner along +y: faces -y", 2, true, false, false, false, false, {0, 300, 0}, owner_at,
       Value::rotator(0, 49152, 0)},
  };
  for (const auto& c : cases) {
    PhysicsWorld p{testing::movers_kit()};
    const ObjId owner = p.w.add_actor("Thing", "Owner");
    p.w.set(owner, "Location", testing::vector_value(owner_at));
    p.w.set(owner, "Rotation", clone_value(owner_rotation));
    p.w.set(owner, "Velocity", testing::vector_value(c.owner_velocity));
    const ObjId trail = p.w.add_actor("Thing", "Trail");
    // Location and rotation start at (1, 2, 3), which no moving row expects as its location, so a
    // row expecting it there proves the trailer was left alone.
    p.w.set(trail, "Location", Value::vector(1, 2, 3));
    p.w.set(trail, "Rotation", Value::rotator(1, 2, 3));
    p.w.set(trail, "DrawType", Value::of_byte(c.draw_type));
    // PrePivot and Mass are set in every row, so only the flags and the draw type decide whether
    // they count. Mass is the distance behind the owner: 20 units against its facing.
    p.w.set(trail, "PrePivot", Value::vector(0, 0, 5));
    p.w.set(trail, "Mass", Value::of_float(20));
    p.w.set(trail, "bTrailerPrePivot", Value::of_bool(c.pre_pivot));
    p.w.set(trail, "bTrailerSameRotation", Value::of_bool(c.same));
    p.w.set(trail, "bTrailerAllowRotation", Value::of_bool(c.allow_rotation));
    if (c.has_owner) p.w.set(trail, "Owner", Value::of_object(owner));
    if (c.based) p.w.set(trail, "Base", Value::of_object(owner));
    phys_trailer(p.vm(), trail);
    EXPECT_EQ(p.location(trail), c.location) << c.what;
    EXPECT_EQ(rotation_of(p.w, trail), script::arg_rotator(c.rotation)) << c.what;
  }
}

// Angles come out in 0 to 65535: straight down is a quarter turn below level, 65536 - 16384 =
// 49152, and the diagonal (1, 1, 0) is an eighth of a turn, 8192. A zero direction gives the zero
// rotator.
TEST(Trailer, DirectionsBecomeRoundedRotators) {
  const struct {
    Vec3 direction;
    Rotator expected;
  } cases[] = {
      {{0, 0, -1}, {49152, 0, 0}},
      {{0, 0, 1}, {16384, 0, 0}},
      {{-1, 0, 0}, {0, 32768, 0}},
      {{1, 1, 0}, {0, 8192, 0}},
      {{0, -1, 0}, {0, 49152, 0}},
      {{0, 0, 0}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(script::arg_rotator(rotator_from_direction(c.direction)), c.expected)
        << c.direction.x << "," << c.direction.y << "," << c.direction.z;
  }
}

// A small projectile 100 units short of the wall.
struct Shot {
  // Must stay the first member: the initialisers of the two below add their actors to this world,
  // and members are initialised in declaration order.
  PhysicsWorld p{testing::movers_kit()};
  // With radius 2 the front starts at x = 158, so just under 98 units are free before the wall
  // stops it.
  ObjId shot = p.pawn("Shot", {kWallX - 100, 0, 100}, "Thing", 2, 2);
  ObjId info = p.w.add_actor("LevelInfo", "Info");
  Shot() { p.w.world().level_info = info; }
};

TEST(Projectile, AtRestItMakesNoMove) {
  Shot s;
  phys_projectile(s.p.vm(), s.shot, kTick);
  EXPECT_EQ(s.p.location(s.shot), (Vec3{kWallX - 100, 0, 100}));
  EXPECT_TRUE(s.p.w.event_lines().empty());
}

// The new speed is 6010, about 100 units in a tick and more than the free distance. The hit
// shortens the move but takes nothing from the velocity.
TEST(Projectile, AWallHitReportsTheLevelAndKeepsTheVelocity) {
  Shot s;
  s.p.w.set(s.shot, "Velocity", Value::vector(6000, 0, 0));
  s.p.w.set(s.shot, "Acceleration", Value::vector(600, 0, 0));
  phys_projectile(s.p.vm(), s.shot, kTick);
  EXPECT_EQ(vector_of(s.p.w, s.shot, "Velocity"), (Vec3{6000 + 600 * kTick, 0, 0}));
  EXPECT_LT(s.p.location(s.shot).x, kWallX - 2);
  // Events are compared as text, so the sign of a zero counts: the level's normal prints -0.0
  // where the pawn's, in the next test, prints 0.0.
  EXPECT_EQ(s.p.w.event_lines(), (Lines{"Shot.HitWall(Struct(Float(-1.0), Float(-0.0), Float(-0.0)), Info)"}));
  // Blocked again from where it stands: the velocity still grows.
  phys_projectile(s.p.vm(), s.shot, kTick);
  // The gain is added twice rather than doubled, to round as two separate steps do.
  EXPECT_EQ(vector_of(s.p.w, s.shot, "Velocity"), (Vec3{6000 + 600 * kTick + 600 * kTick, 0, 0}));
}

// Contact comes after 23 units (206 - 25 - 2 - 156) of a 50-unit move. A projectile reports
// HitWall for a pawn too, unlike hit_wall for a walking pawn.
TEST(Projectile, APawnHitComesAfterBothBumps) {
  Shot s;
  s.p.pawn("Target", {kWallX - 50, 0, 100});
  rebuild_actor_shapes(s.p.vm());
  s.p.w.set(s.shot, "Velocity", Value::vector(3000, 0, 0));
  phys_projectile(s.p.vm(), s.shot, kTick);
  EXPECT_EQ(s.p.w.event_lines(), (Lines{"Target.Bump(Shot)", "Shot.Bump(Target)",
                                        "Shot.HitWall(Struct(Float(-1.0), Float(0.0), Float(0.0)), Target)"}));
}

TEST(Projectile, WithoutALevelInfoTheWallIsNone) {
  Shot s;
  // Undoes what the fixture's constructor set. The hit must still be reported, with None as the
  // wall.
  s.p.w.world().level_info.reset();
  s.p.w.set(s.shot, "Velocity", Value::vector(6000, 0, 0));
  phys_projectile(s.p.vm(), s.shot, kTick);
  EXPECT_EQ(s.p.w.event_lines(), (Lines{"Shot.HitWall(Struct(Float(-1.0), Float(-0.0), Float(-0.0)), Object(None))"}));
}

}  // namespace
}  // namespace qv7::world
