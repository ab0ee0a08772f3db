// Path evaluation over kit interpolation points: positions on the curve,
// the orientation rules, view targets and the walk along pause slots.
// Expectations are computed in f32 the way the rules state them.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "core/mat4.h"
#include "script/objects.h"
#include "script/vm.h"
#include "support/world_kit/nav_kit.h"
#include "world/lib/destroy.h"
#include "world/lib/static_array.h"
#include "world/nav/interp_path.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Rotator;
using script::Value;

struct PathWorld {
  testing::KitWorld w = testing::nav_kit();
  script::Vm& vm() { return w.vm(); }
  Value name(const char* text) { return Value::of_name(w.vm().db.intern_name(text)); }
  ObjId tagged(const char* actor, const char* tag, core::Vec3 at) {
    const ObjId a = w.add_actor("Thing", actor);
    w.set(a, "Tag", name(tag));
    w.set(a, "Location", testing::vector_value(at));
    return a;
  }
  void rotate(ObjId a, Rotator r) { w.set(a, "Rotation", Value::rotator(r.pitch, r.yaw, r.roll)); }
  std::string shown(const Value& v) { return testing::show_value(w.vm(), v); }
};

void expect_axes(const InterpFrame& got, const InterpFrame& want) {
  EXPECT_EQ(got.x_axis, want.x_axis);
  EXPECT_EQ(got.y_axis, want.y_axis);
  EXPECT_EQ(got.z_axis, want.z_axis);
}

TEST(InterpPath, EndpointsAndTheSmoothstepProfile) {
  PathWorld p;
  const ObjId dest = testing::interp_point(p.w, "D", {100, -40, 20});
  const core::Vec3 from{-20, 60, 0};
  for (const float t : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f}) {
    InterpFrame start = frame_of({}, from);
    const InterpFrame f = evaluate_path_frame(p.vm(), dest, start, {}, t, 0);
    const float s = 3 * t * t - 2 * t * t * t;
    const core::Vec3 want = from + (core::Vec3{100, -40, 20} - from) * s;
    EXPECT_NEAR(f.origin.x, want.x, 1e-4f) << t;
    EXPECT_NEAR(f.origin.y, want.y, 1e-4f) << t;
    EXPECT_NEAR(f.origin.z, want.z, 1e-4f) << t;
    EXPECT_EQ(start.origin, f.origin);  // the start frame becomes the result
  }
  InterpFrame start = frame_of({}, from);
  EXPECT_EQ(evaluate_path_frame(p.vm(), dest, start, {}, 0, 0).origin, from);
  EXPECT_EQ(evaluate_path_frame(p.vm(), dest, start, {}, 1, 0).origin, (core::Vec3{100, -40, 20}));
  // Control offsets bend the curve: P1 = start + ctrl, P2 = end + EndControlPoint.
  p.w.set(dest, "EndControlPoint", testing::vector_value({0, 0, 90}));
  start = frame_of({}, {});
  const InterpFrame bent = evaluate_path_frame(p.vm(), dest, start, {0, 0, 30}, 0.5f, 0);
  EXPECT_NEAR(bent.origin.z, 0.375f * 30 + 0.375f * (20 + 90) + 0.125f * 20, 1e-4f);
}

TEST(InterpPath, InstantNextPathIsTheDestinationsOwnPlacement) {
  PathWorld p;
  const ObjId dest = testing::interp_point(p.w, "D", {50, 0, 0});
  p.rotate(dest, {0, 8192, 0});
  p.w.set(dest, "bInstantNextPath", Value::of_bool(true));
  p.w.set(dest, "bFaceMoveDirection", Value::of_bool(true));
  InterpFrame start = frame_of({100, 200, 300}, {-5, -5, -5});
  const InterpFrame before = start;
  const InterpFrame f = evaluate_path_frame(p.vm(), dest, start, {7, 7, 7}, 0.3f, 0);
  expect_axes(f, frame_of({0, 8192, 0}, {}));
  EXPECT_EQ(f.origin, (core::Vec3{50, 0, 0}));
  expect_axes(start, before);
  EXPECT_EQ(start.origin, before.origin);
}

TEST(InterpPath, FacingTheMove) {
  PathWorld p;
  const testing::InterpChain chain = testing::interp_chain(p.w, {{0, 0, 0}, {0, 100, 0}});
  const ObjId dest = chain.points[1];
  p.w.set(dest, "bFaceMoveDirection", Value::of_bool(true));
  p.rotate(chain.points[0], {0, -5000, 0});
  p.rotate(dest, {0, 3000, 0});
  struct Case {
    float t;
    bool with_prev;
    Rotator facing;
  };
  const Case cases[] = {
      {0.5f, true, {0, 16384, 0}},     // along +y
      {0.001f, true, {0, -5000, 0}},   // too early to tell: the previous point's Rotation
      {0.0f, false, {0, 3000, 0}},     // and without one, the destination's own
  };
  for (const Case& c : cases) {
    p.w.set(dest, "Prev", c.with_prev ? Value::of_object(chain.points[0]) : Value::none_object());
    InterpFrame start = frame_of({}, {0, 0, 0});
    expect_axes(evaluate_path_frame(p.vm(), dest, start, {}, c.t, 0), frame_of(c.facing, {}));
  }
}

TEST(InterpPath, RotationSplineRoundsEachTermToEvenAndWraps) {
  PathWorld p;
  // Four stops without pauses: the spline runs through their Rotations,
  // two back, the destination and one ahead.
  const testing::InterpChain chain = testing::interp_chain(p.w, {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}});
  const ObjId dest = chain.points[2];
  p.w.set(dest, "bNewRotationSmoothing", Value::of_bool(true));
  // Pitch: every term is 2^30 at t = 0.5, and the sum wraps. Yaw: 5 at
  // every stop gives two halves of 2.5, each rounded to 2. Roll: R0 - R-2
  // wraps to INT_MIN.
  const Rotator stops[] = {{INT_MAX, 5, -1}, {INT_MAX, 5, INT_MAX}, {INT_MAX, 5, INT_MAX}, {INT_MAX, 5, INT_MAX}};
  for (std::size_t i = 0; i < 4; ++i) p.rotate(chain.points[i], stops[i]);
  InterpFrame start = frame_of({}, {10, 0, 0});
  const InterpFrame f = evaluate_path_frame(p.vm(), dest, start, {}, 0.5f, 0);
  const std::int32_t roll = 1073741824 - 134217728 + 1073741824;
  expect_axes(f, frame_of({INT_MIN, 4, roll}, {}));
}

TEST(InterpPath, ViewTargetsAreCachedByTag) {
  struct Case {
    const char* name;
    const char* cached;        // the ViewTarget entry before: an actor name or nullptr
    const char* cached_tag;    // that actor's Tag
    bool cached_deleted;
    bool carrier;              // a live actor "Live" with the tag
    const char* answer;        // nullptr: none
    const char* entry_after;
  };
  const Case cases[] = {
      {"search and cache", nullptr, "", false, true, "Live", "Live"},
      {"matching cache, deleted or not", "Old", "Cam", true, true, "Old", "Old"},
      {"stale cache replaced", "Old", "Other", false, true, "Live", "Live"},
      {"stale cache kept without carrier", "Old", "Other", false, false, "Old", "Old"},
      {"nothing", nullptr, "", false, false, nullptr, "Object(None)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PathWorld p;
    const ObjId point = testing::interp_point(p.w, "P", {});
    // A carrier still listed but flagged deleted (as while its Destroyed
    // event runs) is never picked.
    p.vm().db.objects.at(p.tagged("Dead", "Cam", {1, 1, 1})).destroyed = true;
    if (c.carrier) p.tagged("Live", "Cam", {5, 0, 0});
    if (c.cached) {
      const ObjId old = p.tagged(c.cached, c.cached_tag, {0, 5, 0});
      if (c.cached_deleted) {
        ASSERT_TRUE(destroy_actor(p.vm(), old));
      }
      testing::set_element(p.w, point, "ViewTarget", 3, Value::of_object(old));
    }
    testing::set_element(p.w, point, "ViewTargetTag", 3, p.name("Cam"));
    const std::optional<ObjId> got = resolve_view_target(p.vm(), point, 3);
    EXPECT_EQ(got ? script::object_name(p.vm().db, *got) : "none", c.answer ? c.answer : "none");
    const StaticArraySlot targets = find_static_array(p.vm(), point, "ViewTarget");
    EXPECT_EQ(p.shown(static_array_element(p.vm(), point, targets, 3)), c.entry_after);
  }
}

TEST(InterpPath, ViewTargetSlotsAndTheOrientationTheyGive) {
  PathWorld p;
  const ObjId point = testing::interp_point(p.w, "P", {100, 0, 0});
  p.tagged("First", "A", {0, 100, 0});
  p.tagged("Last", "B", {0, -100, 0});
  testing::set_element(p.w, point, "ViewTargetTag", 0, p.name("A"));
  testing::set_element(p.w, point, "ViewTargetTag", 7, p.name("B"));
  // Slots are clamped to 0..7; a None tag names nothing.
  EXPECT_EQ(script::object_name(p.vm().db, *resolve_view_target(p.vm(), point, -4)), "First");
  EXPECT_EQ(script::object_name(p.vm().db, *resolve_view_target(p.vm(), point, INT_MAX + 9LL)), "Last");
  EXPECT_FALSE(resolve_view_target(p.vm(), point, 2));
  // The frame looks at the target from the curve position.
  InterpFrame start = frame_of({}, {100, 0, 0});
  expect_axes(evaluate_path_frame(p.vm(), point, start, {}, 1, 0), frame_of(aim({-100, 100, 0}), {}));
  // A tag that no actor carries and no cache: the start frame's axes stay.
  testing::set_element(p.w, point, "ViewTargetTag", 1, p.name("Nobody"));
  start = frame_of({0, 1234, 0}, {100, 0, 0});
  expect_axes(evaluate_path_frame(p.vm(), point, start, {}, 0.5f, 1), frame_of({0, 1234, 0}, {}));
}

TEST(InterpPath, BlendTowardThePointsRotation) {
  PathWorld p;
  const ObjId dest = testing::interp_point(p.w, "D", {100, 0, 0});
  p.rotate(dest, {0, 16384, 4000});
  const InterpFrame own = frame_of({0, 16384, 4000}, {});
  for (const bool turn_change : {false, true}) {
    p.w.set(dest, "bTurnChange", Value::of_bool(turn_change));
    const float t = 0.25f;
    const float w = turn_change ? std::sqrt(t) : t;
    InterpFrame start = frame_of({}, {});
    const InterpFrame from = start;
    const InterpFrame f = evaluate_path_frame(p.vm(), dest, start, {}, t, 0);
    const core::Vec3 x = norm_or_keep(from.x_axis * (1 - t) + own.x_axis * w);
    const core::Vec3 z1 = from.z_axis * (1 - t) + own.z_axis * w;
    const core::Vec3 y = norm_or_keep(core::vec_cross(z1, x));
    EXPECT_EQ(f.x_axis, x) << turn_change;
    EXPECT_EQ(f.y_axis, y) << turn_change;
    EXPECT_EQ(f.z_axis, norm_or_keep(core::vec_cross(x, y))) << turn_change;
  }
  // A vector shorter than 1e-4 is left as it is.
  EXPECT_EQ(norm_or_keep({5e-5f, 5e-5f, 0}), (core::Vec3{5e-5f, 5e-5f, 0}));
  EXPECT_EQ(norm_or_keep({0, 3e-4f, 0}), (core::Vec3{0, 1, 0}));
}

// Every slot of every point looks at its own target, so a rotation names
// the (point, slot) it came from.
struct SlotWorld {
  PathWorld p;
  testing::InterpChain chain = testing::interp_chain(p.w, {{0, 0, 0}, {100, 0, 0}, {200, 0, 0}, {300, 0, 0}});
  SlotWorld() {
    for (std::size_t point = 0; point < chain.points.size(); ++point) {
      for (int slot = 0; slot < 8; ++slot) {
        const std::string tag = fmt::format("T{}_{}", point, slot);
        p.tagged(tag.c_str(), tag.c_str(), {static_cast<float>(point) * 1000, static_cast<float>(slot + 1) * 100, 0});
        testing::set_element(p.w, chain.points[point], "ViewTargetTag", slot, p.name(tag.c_str()));
      }
    }
  }
  void pauses(std::size_t point, std::vector<float> entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      testing::set_element(p.w, chain.points[point], "Pause", static_cast<std::int64_t>(i), Value::of_float(entries[i]));
    }
  }
  Rotator looking_at(std::size_t point, int slot) {
    return aim(core::Vec3{static_cast<float>(point) * 1000, static_cast<float>(slot + 1) * 100, 0});
  }
};

TEST(InterpPath, RotationAlongPathWalksPauseSlots) {
  struct Case {
    const char* name;
    std::size_t point;
    std::int64_t steps, slot;
    std::size_t want_point;
    int want_slot;
  };
  // Pauses: I0 [1, 1, 0], I1 [2, 3, 0], I2 [0, 1], I3 none.
  const Case cases[] = {
      {"same slot", 1, 0, 2, 1, 2},
      {"next slot of the point", 1, 1, 0, 1, 1},
      {"into the next point's slot 1", 1, 1, 2, 2, 1},
      {"back within the point", 1, -2, 2, 1, 0},
      {"back from slot 0 to the previous point's last slot", 1, -1, 0, 0, 2},
      {"two back across a point", 1, -2, 1, 0, 2},
      {"past the last point", 3, 1, 0, 3, 0},
      {"no previous point", 0, -1, 0, 0, 0},
      {"slot past 7 never looks further", 1, 1, 7, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SlotWorld s;
    s.pauses(0, {1, 1, 0});
    s.pauses(1, {2, 3, 0});
    s.pauses(2, {0, 1});
    EXPECT_EQ(rotation_along_path(s.p.vm(), s.chain.points[c.point], c.steps, c.slot, {}, 0),
              s.looking_at(c.want_point, c.want_slot));
  }
}

TEST(InterpPath, RotationAlongPathStopsAtJumpsAndDepth) {
  SlotWorld s;
  // I2 without a pause at 1: the walk goes on to I3, unless I3 jumps.
  EXPECT_EQ(rotation_along_path(s.p.vm(), s.chain.points[1], 1, 0, {}, 0), s.looking_at(3, 0));
  s.p.w.set(s.chain.points[3], "bInstantNextPath", Value::of_bool(true));
  EXPECT_EQ(rotation_along_path(s.p.vm(), s.chain.points[1], 1, 0, {}, 0), s.looking_at(2, 0));
  // A point that jumps is never crossed backwards from.
  s.pauses(0, {1, 1, 1, 1, 1, 1, 1, 1});
  EXPECT_EQ(rotation_along_path(s.p.vm(), s.chain.points[1], -1, 0, {}, 0), s.looking_at(0, 7));
  s.p.w.set(s.chain.points[1], "bInstantNextPath", Value::of_bool(true));
  EXPECT_EQ(rotation_along_path(s.p.vm(), s.chain.points[1], -1, 0, {}, 0), s.looking_at(1, 0));
  // A loop of points without pauses ends after 64 crossings: from I0 the
  // 64th crossing reaches I1 (64 mod 3), and the walk answers the point after.
  SlotWorld loop;
  const std::vector<ObjId>& pts = loop.chain.points;
  loop.p.w.set(pts[2], "Next", Value::of_object(pts[0]));
  EXPECT_EQ(rotation_along_path(loop.p.vm(), pts[0], 1, 0, {}, 0), loop.looking_at(2, 0));
  EXPECT_EQ(rotation_along_path(loop.p.vm(), pts[0], 1, 0, {}, 65), loop.looking_at(0, 0));
}

TEST(InterpPath, PauseEntriesPastTheArrayReadAsZero) {
  SlotWorld s;
  s.pauses(1, {4, 5});
  EXPECT_EQ(pause_duration(s.p.vm(), s.chain.points[1], -3), 4.0f);
  EXPECT_EQ(pause_duration(s.p.vm(), s.chain.points[1], 1), 5.0f);
  EXPECT_EQ(pause_duration(s.p.vm(), s.chain.points[1], 8), 0.0f);
  EXPECT_EQ(pause_duration(s.p.vm(), s.chain.points[1], INT_MAX), 0.0f);
}

}  // namespace
}  // namespace qv7::world
