// The shared movement operations: the step offset, the slide, the overlap
// test and the ground probe.

#include "world/physics/movement_primitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "core/env.h"
#include "support/scoped_env.h"
#include "world/lib/property_access.h"
#include "world/physics/physics_world.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using script::ValueTag;

constexpr float kNanOffset = std::numeric_limits<float>::quiet_NaN();

// 5 to 5.00005 is a change of 0.00005 and is dropped; 5 to 5.0002 is 0.0002 and is written. The
// NaN row guards the form of the comparison: any difference with NaN is NaN, and "greater than
// 1e-4" is false for it, so a plain test would keep the NaN for good.
TEST(StepOffset, SetWritesOnlyAChangeAbove1e4) {
  const struct {
    float old_z, new_z;
    bool written;
  } cases[] = {
      {5, 5.00005f, false}, {5, 5.0002f, true}, {0, -0.5f, true},
      {kNanOffset, 0, true},  // a NaN offset must be replaceable
  };
  for (const auto& c : cases) {
    PhysicsWorld p;
    const ObjId pawn = p.pawn("P", {});
    // X and Y get values of their own to show that writing Z keeps them.
    p.w.set(pawn, "SavedPrePivot", Value::vector(1, 2, c.old_z));
    set_saved_prepivot_z(p.vm(), pawn, c.new_z);
    const Vec3 after = script::arg_vector(p.w.get(pawn, "SavedPrePivot"));
    EXPECT_EQ(after.x, 1) << c.new_z;
    EXPECT_EQ(after.y, 2) << c.new_z;
    if (c.written) {
      EXPECT_EQ(after.z, c.new_z) << c.old_z << " -> " << c.new_z;
    } else {
      EXPECT_EQ(after.z, c.old_z) << c.old_z << " -> " << c.new_z;
    }
  }
}

// The Z member may be a float, an int or a byte. A zero, a bool, a struct with too few members, a
// value that is no struct and an actor that is no pawn must all be left as they were.
TEST(StepOffset, ClearTakesOnlyAPawnsNumericNonZeroZ) {
  const struct {
    const char* what;
    const char* cls;
    Value pivot;
    bool cleared;
  } cases[] = {
      {"float", "Pawn", Value::vector(1, 2, 3), true},
      {"int", "Pawn", Value::of_struct({Value::of_int(0), Value::of_int(0), Value::of_int(7)}), true},
      {"byte", "Pawn", Value::of_struct({Value::of_int(0), Value::of_int(0), Value::of_byte(7)}), true},
      {"NaN", "Pawn", Value::vector(0, 0, kNanOffset), true},
      {"a subclass", "HopletPawn", Value::vector(0, 0, 3), true},
      {"zero", "Pawn", Value::of_struct({Value::of_int(0), Value::of_int(0), Value::of_int(0)}), false},
      {"bool", "Pawn", Value::of_struct({Value::of_int(0), Value::of_int(0), Value::of_bool(true)}), false},
      {"two members", "Pawn", Value::of_struct({Value::of_float(1), Value::of_float(3)}), false},
      {"not a struct", "Pawn", Value::of_float(3), false},
      {"not a pawn", "Thing", Value::vector(0, 0, 3), false},
  };
  for (const auto& c : cases) {
    PhysicsWorld p;
    const ObjId actor = p.w.add_actor(c.cls, "A");
    p.w.set(actor, "SavedPrePivot", clone_value(c.pivot));
    clear_step_offset(p.vm(), actor);
    const Value after = p.w.get(actor, "SavedPrePivot");
    // A write leaves three Float members with Z at 0.
    const bool cleared = after.is(ValueTag::Struct) && after.member_count() == 3 &&
                         after.member(2).is(ValueTag::Float) && after.member(2).as_float() == 0;
    // The types tell a write from no write. In the "zero" row Z is 0 before and after, but it is
    // still an Int, so it does not count as cleared; the int 7 turns into a Float 0 and does. A
    // NaN that was left in place would fail the comparison with 0.
    EXPECT_EQ(cleared, c.cleared) << c.what;
  }
}

// `delta` is both input and output: after a blocked move it holds the slide that was left over. If
// the hit came at time 0.5, a y of 200 would leave 100. The second row starts with only 0.1 in y,
// so the rest falls below the limit and the pawn stays where the wall stopped it.
TEST(MoveSmooth, SlidesAlongTheWallItMeets) {
  const struct {
    const char* what;
    float delta_y;  // with 200 in x, from x = 100 toward the wall
    bool slides;
  } cases[] = {
      {"into the wall at 45 degrees", 200, true},
      // The slide left is under 0.1 units: it is not made.
      {"nearly head on", 0.1f, false},
  };
  for (const auto& c : cases) {
    PhysicsWorld p;
    const ObjId pawn = p.pawn("P", {100, 0, 100});
    Vec3 delta{200, c.delta_y, 0};
    const TraceHit hit = move_smooth(p.vm(), pawn, delta);
    ASSERT_EQ(hit.kind, kHitLevel) << c.what;
    // The wall's normal is -x: what is left of the move keeps only its y.
    const Vec3 slide{0, c.delta_y * (1 - hit.time), 0};
    // Checked in both rows, because `delta` is replaced by the slide even when that slide is too
    // short to be made.
    EXPECT_NEAR(delta.x, slide.x, 1e-4) << c.what;
    EXPECT_NEAR(delta.y, slide.y, 1e-4) << c.what;
    const Vec3 end = p.location(pawn);
    EXPECT_EQ(end.x, hit.location.x) << c.what;
    // x must equal the hit's x exactly, since the slide runs along the wall; only y grows, and
    // only when the slide is made.
    EXPECT_NEAR(end.y, hit.location.y + (c.slides ? slide.y : 0), 1e-3) << c.what;
  }
}

// Without a hit the whole move is made in one go and `delta` keeps its value, so a caller cannot
// read it as a leftover slide without looking at the hit's kind.
TEST(MoveSmooth, AnUnblockedMoveMakesNoSlide) {
  PhysicsWorld p;
  const ObjId pawn = p.pawn("P", {100, 0, 100});
  Vec3 delta{50, 20, 0};
  EXPECT_EQ(move_smooth(p.vm(), pawn, delta).kind, kHitNothing);
  EXPECT_EQ(delta, (Vec3{50, 20, 0}));
  EXPECT_EQ(p.location(pawn), (Vec3{150, 20, 100}));
}

// A normal with z = 0.8 is walkable and is returned as it is, even with a level floor below. At z
// = 0.6 the probe looks down: from 50 it reaches the floor and answers with the floor's normal,
// but from 300 it ends at 200 and the steep normal comes back unchanged.
TEST(GroundProbe, AWalkableHitAnswersForItself) {
  const struct {
    const char* what;
    Vec3 hit_normal;
    float point_z;  // the floor is z = 0; the probe reaches 100 down
    Vec3 answer;
  } cases[] = {
      {"walkable hit", {0, 0.6f, 0.8f}, 50, {0, 0.6f, 0.8f}},
      {"steep hit over a floor", {0.8f, 0, 0.6f}, 50, {0, 0, 1}},
      {"steep hit, floor out of reach", {0.8f, 0, 0.6f}, 300, {0.8f, 0, 0.6f}},
  };
  for (const auto& c : cases) {
    PhysicsWorld p;
    const ObjId pawn = p.pawn("P", {100, 0, c.point_z}, "Pawn", kPawnRadius, 10);
    // The hit is made by hand, with only its kind and normal filled in, so each row controls what
    // the probe is told.
    TraceHit hit;
    hit.kind = kHitLevel;
    hit.normal = c.hit_normal;
    const Vec3 answer = ground_probe(p.vm(), pawn, hit, {100, 0, c.point_z}, 100);
    EXPECT_EQ(answer, c.answer) << c.what;
  }
}

// Two checks in turn: a short trace, then the box against the triangles. The switch turns off only
// the second one, so the box in the ground is found either way, while the one across the panel is
// found only with the switch off.
TEST(OverlapTest, TheProbeTraceThenTheTriangles) {
  const struct {
    const char* what;
    Vec3 at;
    bool switch_on;  // QV7_NO_OVERLAP_TRI
    bool overlaps;
  } cases[] = {
      {"clear", {100, 0, 100}, false, false},
      // Sunk into the ground: the short probe starts in it.
      {"in the ground", {100, 0, 5}, false, true},
      {"in the ground, switch on", {100, 0, 5}, true, true},
      // Across a wall panel that a vertical probe runs parallel to.
      {"across the panel", {-100, 0, 100}, false, true},
      {"across the panel, switch on", {-100, 0, 100}, true, false},
  };
  for (const auto& c : cases) {
    testing::ScopedEnv env("QV7_NO_OVERLAP_TRI", c.switch_on ? std::optional<std::string>("") : std::nullopt);
    // The environment is read through a cache, so it is reset after the variable is set; otherwise
    // a row could see the value of the row before.
    core::reset_env_cache();
    PhysicsWorld p;
    // An upright triangle in the plane x = -100. At z = 100 it spans y from -25 to 25, so it cuts
    // through the middle of the box, which reaches 10 to each side.
    testing::add_triangles(p.collision(), {{{-100, -50, 0}, {-100, 50, 0}, {-100, 0, 200}}});
    EXPECT_EQ(overlap_test(p.collision(), c.at, {10, 10, 10}), c.overlaps) << c.what;
  }
  // The last variable has gone out of scope by now; this reset keeps its cached value from
  // reaching later tests.
  core::reset_env_cache();
}

}  // namespace
}  // namespace qv7::world
