// Carrying riders along when their base moves and turns.

#include "world/physics/based_movement.h"

#include <gtest/gtest.h>

#include <string>

#include "core/mat4.h"
#include "world/actors/bases.h"
#include "world/lib/property_access.h"
#include "support/world_kit/movers_kit.h"
#include "world/physics/physics_world.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Rotator;
using script::Value;

// Where the Part's swing takes a point `rel` from the pivot: into the old
// frame, out of the new one, in f32.
Vec3 swung_offset(Vec3 rel, const Rotator& from, const Rotator& to) {
  // Row i of a matrix is the frame's axis i in world space. Dotting `rel` with the rows of `a`
  // gives its coordinates in the old frame, and summing the rows of `b` by those coordinates puts
  // it back in the new one. For `rel` (100, 0, 0) and a yaw from 0 to 16384, `local` is (100, 0,
  // 0) and the result is about (0, 100, 0).
  const core::Mat3 a = core::rotator_to_matrix3(from.pitch, from.yaw, from.roll);
  const core::Mat3 b = core::rotator_to_matrix3(to.pitch, to.yaw, to.roll);
  const auto row = [](const core::Mat3& m, int i) { return Vec3{m[i][0], m[i][1], m[i][2]}; };
  const Vec3 local{core::vec_dot(row(a, 0), rel), core::vec_dot(row(a, 1), rel), core::vec_dot(row(a, 2), rel)};
  return row(b, 0) * local.x + row(b, 1) * local.y + row(b, 2) * local.z;
}

// A rider attached to a "Thing" base. The tests leave the base's own Location alone and hand the
// pivot, the delta and both rotations to `move_attached_actors`, so the rider's change comes from
// those arguments.
struct Carried {
  PhysicsWorld p{testing::movers_kit()};
  ObjId base;
  ObjId rider;
  Carried(const char* rider_class, Vec3 rider_at, Vec3 base_at = {0, 0, 100}) {
    base = p.w.add_actor("Thing", "Base");
    p.w.set(base, "Location", testing::vector_value(base_at));
    rider = std::string(rider_class) == "Pawn" ? p.pawn("Rider", rider_at) : p.w.add_actor(rider_class, "Rider");
    // `add_actor` is given no position, so the Location is written here for both kinds of rider,
    // before the two are linked.
    p.w.set(rider, "Location", testing::vector_value(rider_at));
    set_actor_base(p.vm(), rider, base, false);
  }
};

TEST(BasedMovement, RidersSwingAboutThePivotAndTurnWithTheBase) {
  // The gain in rotation is the base's turn taken the short way round a circle of 65536 units:
  // from 65000 to 500 the difference is -64500, which wraps to 1036, while the pitch from 100 to
  // -300 stays -400.
  const struct {
    const char* what;
    const char* rider_class;
    Vec3 delta;
    Rotator from, to;
    Rotator rider_turn;  // what the rider's rotation gains
  } cases[] = {
      {"translation alone", "Pawn", {10, -5, 3}, {1, 2, 3}, {1, 2, 3}, {0, 0, 0}},
      {"a quarter turn of yaw", "Pawn", {0, 0, 0}, {0, 0, 0}, {0, 16384, 0}, {0, 16384, 0}},
      {"yaw across the wrap", "Thing", {0, 0, 0}, {0, 65000, 0}, {0, 500, 0}, {0, 1036, 0}},
      {"a pawn keeps its roll", "Pawn", {0, 0, 0}, {0, 0, 0}, {0, 0, 2000}, {0, 0, 0}},
      {"anything else rolls", "Thing", {0, 0, 0}, {0, 0, 0}, {0, 0, 2000}, {0, 0, 2000}},
      {"pitch and a move", "Thing", {5, 0, 0}, {100, 0, 0}, {-300, 0, 0}, {-400, 0, 0}},
  };
  for (const auto& c : cases) {
    const Vec3 pivot{0, 0, 100};
    Carried s(c.rider_class, {100, 0, 100}, pivot);
    // Three different starting values show that the turn is added to each component and does not
    // replace it.
    s.p.w.set(s.rider, "Rotation", Value::rotator(7, 8, 9));
    move_attached_actors(s.p.vm(), s.base, pivot, c.delta, c.from, c.to);
    const Vec3 rel{100, 0, 0};
    // The comparison below is exact, so the sum is grouped to match the f32 rounding: the delta
    // and the swing are added first, then applied to the position. With equal rotations the
    // matrices are left out, since a trip through them could change the last bits.
    const Vec3 expected = c.from == c.to ? pivot + rel + c.delta
                                         : pivot + rel + (c.delta + (swung_offset(rel, c.from, c.to) - rel));
    const Vec3 at = s.p.location(s.rider);
    EXPECT_EQ(at, expected) << c.what;
    EXPECT_EQ(rotation_of(s.p.w, s.rider),
              (Rotator{7 + c.rider_turn.pitch, 8 + c.rider_turn.yaw, 9 + c.rider_turn.roll}))
        << c.what;
  }
}

// Checks the direction of the swing with plain numbers, without `swung_offset`: positive yaw takes
// +x to +y. Only x and y get a tolerance for rounded sines and cosines; yaw leaves z exact.
TEST(BasedMovement, AQuarterTurnCarriesARiderFromTheFrontToTheSide) {
  Carried s("Thing", {100, 0, 100});
  move_attached_actors(s.p.vm(), s.base, {0, 0, 100}, {}, {0, 0, 0}, {0, 16384, 0});
  const Vec3 at = s.p.location(s.rider);
  EXPECT_NEAR(at.x, 0, 1e-3);
  EXPECT_NEAR(at.y, 100, 1e-3);
  EXPECT_EQ(at.z, 100);
}

// The base rolls by 70 as well, yet the controller's roll stays 30; pitch goes from 10 to 60 and
// yaw from 20 to 80.
TEST(BasedMovement, APawnRidersControllerTurnsByPitchAndYawOnly) {
  Carried s("Pawn", {100, 0, 100});
  const ObjId controller = s.p.possess(s.rider);
  s.p.w.set(controller, "Rotation", Value::rotator(10, 20, 30));
  move_attached_actors(s.p.vm(), s.base, {0, 0, 100}, {}, {0, 0, 0}, {50, 60, 70});
  EXPECT_EQ(rotation_of(s.p.w, controller), (Rotator{60, 80, 30}));
}

// Signed overflow is undefined in C++, so the addition has to wrap explicitly: the largest int
// plus 1 must give the smallest.
TEST(BasedMovement, RotationSumsWrapInsteadOfOverflowing) {
  Carried s("Thing", {100, 0, 100});
  s.p.w.set(s.rider, "Rotation", Value::rotator(core::kIntMax, 0, 0));
  move_attached_actors(s.p.vm(), s.base, {0, 0, 100}, {}, {0, 0, 0}, {1, 0, 0});
  EXPECT_EQ(rotation_of(s.p.w, s.rider).pitch, core::kIntMin);
}

// The rider starts 50 short of the wall and is carried 100. Hard attached, it ends 50 beyond the
// wall; otherwise its centre stays about a radius in front of it.
TEST(BasedMovement, AHardAttachedRiderGoesThroughWallsAPlainOneIsBlocked) {
  for (const bool hard : {true, false}) {
    Carried s("Pawn", {kWallX - 50, 0, 100});
    s.p.w.set(s.rider, "bHardAttach", Value::of_bool(hard));
    move_attached_actors(s.p.vm(), s.base, {0, 0, 100}, {100, 0, 0}, {}, {});
    const Vec3 at = s.p.location(s.rider);
    if (hard) {
      EXPECT_EQ(at.x, kWallX + 50);
    } else {
      EXPECT_LT(at.x, kWallX - kPawnRadius + 0.01f);
    }
  }
}

TEST(BasedMovement, DestroyedRidersAreSkipped) {
  Carried s("Thing", {100, 0, 100});
  // The flag is set directly, with no detaching first, so the rider is still linked to the base
  // when it moves. Its x must stay 100 and not become 110.
  s.p.vm().db.objects.at(s.rider).destroyed = true;
  move_attached_actors(s.p.vm(), s.base, {0, 0, 100}, {10, 0, 0}, {}, {});
  EXPECT_EQ(s.p.location(s.rider), (Vec3{100, 0, 100}));
}

}  // namespace
}  // namespace qv7::world
