// The interpolation manager's step over kit point chains: scenario tables
// of the manager's and owner's state after one call, with expectations
// computed in f32 the way the step states them.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "script/value_readers.h"
#include "script/vm.h"
#include "support/world_kit/nav_kit.h"
#include "world/lib/world.h"
#include "world/nav/interp_manager.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using Lines = std::vector<std::string>;

// At PhysRate 1 and a segment factor of 1, one step adds 0.1 to PhysAlpha.
constexpr float kDt = 0.1f;

// I0 (0, 0, 0) -> I1 (100, 0, 0) -> I2 (200, 0, 0), the manager heading
// for I1 with PhysRate 1.
struct InterpWorld {
  // Members are initialised in declaration order, and each of these needs the one before: the
  // chain is built in w, and m and rider are read from the chain. Keep the order.
  testing::KitWorld w = testing::nav_kit();
  testing::InterpChain chain = testing::interp_chain(w, {{0, 0, 0}, {100, 0, 0}, {200, 0, 0}});
  ObjId m = chain.manager;
  ObjId rider = chain.rider;
  ObjId dest() const { return chain.points[1]; }

  void set(ObjId o, const char* name, float v) { w.set(o, name, Value::of_float(v)); }
  void set(ObjId o, const char* name, core::Vec3 v) { w.set(o, name, testing::vector_value(v)); }
  float num(ObjId o, const char* name) { return script::arg_float(w.get(o, name)); }
  core::Vec3 vec(ObjId o, const char* name) { return script::arg_vector(w.get(o, name)); }
  void tick(float dt = kDt) { tick_interpolation(w.vm(), m, dt); }
  // Where the rider is at `alpha` on the plain segment I0 -> I1.
  static float along(float alpha) { return 100.0f * (3 * alpha * alpha - 2 * alpha * alpha * alpha); }
  // The rider at `alpha` of the segment, its manager there too.
  void start_at(float alpha) {
    set(m, "PhysAlpha", alpha);
    set(rider, "Location", core::Vec3{along(alpha), 0, 0});
  }
  // InterpolateEnd on a point sends the manager on to `next`.
  void on_end_go_to(ObjId next, bool instant_move = false) {
    // The handler captures this, so the InterpWorld must stay where it is once this has been
    // called. It changes Dest while the manager's step is still running, which is how the tests
    // give that same step a new segment.
    w.on("InterpolationPoint.InterpolateEnd",
         {.run = [this, next, instant_move](script::Vm&, std::optional<ObjId>, std::span<Value>) {
           w.set(m, "Dest", Value::of_object(next));
           if (instant_move) w.set(m, "bInstantMove", Value::of_bool(true));
           return script::NativeResult(Value());
         }});
  }
};

TEST(InterpManager, StoppedManagersOnlyClearTheOwnersVelocity) {
  struct Case {
    const char* name;
    // Held as a Value and not a float, so that one row can store a Bool where a number belongs.
    // That row behaves like rate 0.
    Value rate;
    bool interpolating;
  };
  const Case cases[] = {{"rate 0", Value::of_float(0), true},
                        {"not interpolating", Value::of_float(1), false},
                        {"rate not a number", Value::of_bool(true), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InterpWorld s;
    s.w.set(s.m, "PhysRate", c.rate);
    s.w.set(s.rider, "bInterpolating", Value::of_bool(c.interpolating));
    s.set(s.rider, "Location", core::Vec3{5, 6, 7});
    s.set(s.rider, "Velocity", core::Vec3{10, -20, 0});
    s.tick();
    EXPECT_EQ(s.vec(s.rider, "Location"), (core::Vec3{5, 6, 7}));
    EXPECT_EQ(s.vec(s.rider, "Velocity"), (core::Vec3{0, 0, 0}));
    // Acceleration is the change of velocity over the step: x goes from 10 to 0 in 0.1 s, which
    // gives -100.
    EXPECT_EQ(s.vec(s.rider, "Acceleration"), (core::Vec3{-10 / kDt, 20 / kDt, 0 / kDt}));
    EXPECT_EQ(s.w.event_lines(), Lines{});
  }
}

TEST(InterpManager, WithoutDestinationEveryTickFinishes) {
  InterpWorld s;
  s.w.set(s.m, "Dest", Value::none_object());
  // Beyond the end, so the first step has to bring the progress back to 0; the finish event still
  // fires on the two steps after it.
  s.set(s.m, "PhysAlpha", 1.5f);
  for (int i = 0; i < 3; ++i) s.tick();
  EXPECT_EQ(s.w.event_lines(), Lines(3, "Manager.FinishedInterpolation(Object(None))"));
  EXPECT_EQ(s.num(s.m, "PhysAlpha"), 0.0f);
  // Backwards, progress below 0 comes back to 1.
  s.set(s.m, "PhysRate", -1.0f);
  s.set(s.m, "PhysAlpha", -0.5f);
  s.tick();
  EXPECT_EQ(s.num(s.m, "PhysAlpha"), 1.0f);
}

TEST(InterpManager, SegmentSpeedSetsTheProgressRate) {
  struct Case {
    const char* name;
    float ip_speed, ds_dest, ds_next, path_dist;
    core::Vec3 velocity, start_ctrl, end_ctrl;
    // The factor on PhysRate. In the first row the speeds 100 and 300 blend to 200 at the halfway
    // point; over a path of 400 that is 0.5, so PhysAlpha goes from 0.5 to 0.55. With control
    // points the length ratio 30 / 10 blends from 1 to 2, giving 0.7. IPSpeed wins over both
    // desired speeds, and the owner's velocity stands in only when the destination has none.
    float mult;
  };
  const float alpha = 0.5f;
  const Case cases[] = {
      {"blend of the two desired speeds", 0, 100, 300, 400, {}, {}, {}, (100 * (1 - alpha) + 300 * alpha) / 400},
      {"next without a desired speed", 0, 100, 0, 400, {}, {}, {}, 100.0f / 400},
      {"the owner's own speed", 50, 100, 300, 400, {}, {}, {}, 50.0f / 400},
      {"from the owner's velocity", 0, 0, 300, 400, {100, 0, 0}, {}, {}, (100 * (1 - alpha) + 300 * alpha) / 400},
      {"no path length", 0, 100, 300, 0, {}, {}, {}, 1},
      {"control points", 0, 0, 0, 400, {}, {0, 10, 0}, {0, 30, 0}, 1 + (30.0f / 10 - 1) * alpha},
      {"no start control point", 0, 0, 0, 400, {}, {}, {0, 30, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InterpWorld s;
    s.start_at(alpha);
    s.set(s.rider, "IPSpeed", c.ip_speed);
    s.set(s.rider, "Velocity", c.velocity);
    s.set(s.dest(), "DesiredSpeed", c.ds_dest);
    s.set(s.chain.points[2], "DesiredSpeed", c.ds_next);
    s.set(s.dest(), "PathDist", c.path_dist);
    s.set(s.dest(), "StartControlPoint", c.start_ctrl);
    s.set(s.dest(), "EndControlPoint", c.end_ctrl);
    s.tick();
    EXPECT_FLOAT_EQ(s.num(s.m, "PhysAlpha"), alpha + c.mult * 1.0f * kDt);
    // The camera gets the progress from before the step, 0.5, and not the advanced value.
    EXPECT_EQ(s.w.event_lines(), Lines{"Manager.UpdateCamera(Float(0.5))"});
  }
}

TEST(InterpManager, LeftoverTimeGoesOnOnlyWhenSlowerThanTheSpeed) {
  struct Case {
    float ip_speed;
    bool instant_move;
    bool goes_on;
  };
  // From 0.9 a step of 0.5 passes the end with 0.4 s to spare; the rider
  // covers the last 2.8 units in that iteration (5.6 units/s).
  const Case cases[] = {{1000, false, true}, {1, false, false}, {1, true, true}};
  for (const Case& c : cases) {
    InterpWorld s;
    s.start_at(0.9f);
    s.set(s.rider, "IPSpeed", c.ip_speed);
    s.on_end_go_to(s.chain.points[2], c.instant_move);
    const float dt = 0.5f;
    s.tick(dt);
    const float raw = 0.9f + 1.0f * 1.0f * dt;
    // The share of the step that lies beyond the end: 0.5 * 0.4 / 0.5 = 0.4 s. A second iteration
    // starts from progress 0 and spends exactly this.
    const float rem = dt * (raw - 1.0f) / (raw - 0.9f);
    EXPECT_EQ(s.w.event_lines()[1], "I1.InterpolateEnd(Manager, Bool(true))");
    // The first iteration logs two events, so a third one shows that the leftover time was used.
    // Speed 1 is below the 5.6 units/s just covered and stops there, unless the instant move
    // overrides the comparison.
    EXPECT_EQ(s.w.event_lines().size(), c.goes_on ? 3u : 2u) << c.ip_speed;
    EXPECT_FLOAT_EQ(s.num(s.m, "PhysAlpha"), c.goes_on ? 0 + 1.0f * 1.0f * rem : 0.0f) << c.ip_speed;
    // The flag is used up within the step, even when the end handler has just set it.
    EXPECT_EQ(script::arg_bool(s.w.get(s.m, "bInstantMove")), false);
  }
}

TEST(InterpManager, NeverASeventeenthIteration) {
  InterpWorld s;
  // Crossing the segment takes about a millionth of a second, so the 0.1 s step would last for far
  // more crossings than allowed and only the iteration limit can end the loop.
  s.set(s.m, "PhysRate", 1e6f);
  s.set(s.rider, "IPSpeed", 100.0f);
  // Each end sends the manager back to the same point without moving.
  s.on_end_go_to(s.dest(), true);
  s.tick();
  std::size_t ends = 0;
  for (const std::string& line : s.w.event_lines()) ends += line.starts_with("I1.InterpolateEnd");
  EXPECT_EQ(ends, static_cast<std::size_t>(kMaxInterpIterations));
}

TEST(InterpManager, ConstantSpeedRescalesTheStep) {
  struct Case {
    float length;
    bool corrected;
  };
  // Straight segments (control points at thirds), PathDist 100 and speed
  // 100: a 110-unit segment runs 10 % fast; a 104-unit one stays within 5 %.
  const Case cases[] = {{110, true}, {104, false}};
  for (const Case& c : cases) {
    InterpWorld s;
    s.set(s.dest(), "Location", core::Vec3{c.length, 0, 0});
    // Control points are offsets from their own end of the segment, hence the minus sign on the
    // destination's. At thirds the position becomes length * progress, without easing, so the
    // rider's start below is simply half the length.
    s.set(s.chain.points[0], "StartControlPoint", core::Vec3{c.length / 3, 0, 0});
    s.set(s.dest(), "EndControlPoint", core::Vec3{-c.length / 3, 0, 0});
    s.w.set(s.dest(), "bConstantSpeed", Value::of_bool(true));
    s.set(s.dest(), "PathDist", 100.0f);
    s.set(s.rider, "IPSpeed", 100.0f);
    s.set(s.m, "PhysAlpha", 0.5f);
    s.set(s.rider, "Location", core::Vec3{c.length * 0.5f, 0, 0});
    s.tick();
    const float actual = c.length * 0.1f / kDt;
    // For 110 units the plain step would cover 11 units in 0.1 s, a speed of 110. Scaling by 100 /
    // 110 gives 0.5 + 0.0909 = 0.5909, a move of 10 units. The 104-unit segment keeps the plain
    // 0.6.
    const float want = c.corrected ? 1.0f * kDt * 1.0f * 100.0f / actual + 0.5f : 0.6f;
    EXPECT_NEAR(s.num(s.m, "PhysAlpha"), want, 1e-5f) << c.length;
    EXPECT_NEAR(s.vec(s.rider, "Location").x, c.length * s.num(s.m, "PhysAlpha"), 1e-3f) << c.length;
  }
}

TEST(InterpManager, EndOfTickCapPullsTheOwnerBack) {
  InterpWorld s;
  // The progress says 0.55 of the way, but the rider starts at I0: far
  // more than 1.05 x 200 units/s.
  s.set(s.m, "PhysAlpha", 0.5f);
  // Halfway between 100 and 300 the wanted speed is 200, and 200 / 400 * 0.1 advances the progress
  // from 0.5 to 0.55.
  s.set(s.dest(), "DesiredSpeed", 100.0f);
  s.set(s.chain.points[2], "DesiredSpeed", 300.0f);
  s.set(s.dest(), "PathDist", 400.0f);
  // This doesn't set the speed, since the destination has a desired one; it is the old velocity
  // that the acceleration below is measured from.
  s.set(s.rider, "Velocity", core::Vec3{50, 0, 0});
  s.tick();
  const float moved = InterpWorld::along(0.55f);
  const float speed = moved / kDt;
  // The curve asks for 57.475 units, a speed of 574.75. The cap only triggers above 1.05 x 200,
  // but then scales the move down to 200 itself: 20 units, not 21.
  const float x = 0 + moved * 200.0f / speed;
  EXPECT_NEAR(s.vec(s.rider, "Location").x, x, 1e-3f);
  EXPECT_NEAR(s.vec(s.rider, "Velocity").x, x / kDt, 1e-2f);
  // The velocity rises from 50 to 200 in 0.1 s, so about 1500. Rounding in the position is divided
  // by the step twice, hence the wide tolerance.
  EXPECT_NEAR(s.vec(s.rider, "Acceleration").x, (x / kDt - 50) / kDt, 0.5f);
}

TEST(InterpManager, AManagerWithoutALiveOwnerDestroysItself) {
  for (const bool deleted_owner : {false, true}) {
    InterpWorld s;
    if (deleted_owner) {
      // The owner's record stays in the database and the manager still refers to it, so the step
      // has to look at the flag and not just at whether Owner is set.
      s.w.vm().db.objects.at(s.rider).destroyed = true;
    } else {
      s.w.set(s.m, "Owner", Value::none_object());
    }
    s.tick();
    // The manager's own record also stays, marked as destroyed, while the actor list no longer
    // contains it.
    EXPECT_TRUE(s.w.vm().db.objects.at(s.m).destroyed) << deleted_owner;
    const std::vector<ObjId>& actors = s.w.world().actors;
    EXPECT_EQ(std::count(actors.begin(), actors.end(), s.m), 0);
  }
}

TEST(InterpManager, PausesHoldTheOwnerAndTurnItToTheViewTarget) {
  struct Case {
    float remaining, start_pause;
    Lines events;
    // What is left after a step of 0.25, never below 0. The camera gets the elapsed share of the
    // pause: (2 - 0.75) / 2 = 0.625. A StartPause of 0 reports 1.0 instead of dividing by it, yet
    // the pause runs on and no end event follows.
    float remaining_after;
  };
  const Case cases[] = {
      {1.0f, 2.0f, {"Manager.UpdateCamera(Float(0.625))"}, 0.75f},
      {0.1f, 2.0f, {"Manager.UpdateCamera(Float(1.0))", "I1.InterpolateEnd(Manager, Bool(true))"}, 0},
      {1.0f, 0.0f, {"Manager.UpdateCamera(Float(1.0))"}, 0.75f},
  };
  for (const Case& c : cases) {
    InterpWorld s;
    s.start_at(0.3f);
    s.set(s.m, "RemainingPause", c.remaining);
    s.set(s.m, "StartPause", c.start_pause);
    // Selects the slot of the destination's ViewTargetTag, so the tag below has to go into element
    // 2.
    s.w.set(s.m, "PauseNum", Value::of_int(2));
    const ObjId look = s.w.add_actor("Thing", "Look");
    s.w.set(look, "Tag", Value::of_name(s.w.vm().db.intern_name("Look")));
    // Level with the rider and straight along +y from it, so the expected turn is a quarter
    // circle, yaw 16384, with no pitch.
    s.set(look, "Location", core::Vec3{InterpWorld::along(0.3f), 100, 0});
    testing::set_element(s.w, s.dest(), "ViewTargetTag", 2, Value::of_name(s.w.vm().db.intern_name("Look")));
    const core::Vec3 at = s.vec(s.rider, "Location");
    // A quarter second is exact in binary, so the remaining time and the camera values can be
    // compared without a tolerance.
    s.tick(0.25f);
    EXPECT_EQ(s.w.event_lines(), c.events) << c.remaining;
    EXPECT_EQ(s.num(s.m, "RemainingPause"), c.remaining_after);
    // The pause resets the progress from 0.3 to 0, but the owner stays where it was and isn't
    // moved to the start of the segment.
    EXPECT_EQ(s.num(s.m, "PhysAlpha"), 0.0f);
    EXPECT_EQ(s.vec(s.rider, "Location"), at);
    EXPECT_EQ(s.vec(s.rider, "Velocity"), (core::Vec3{0, 0, 0}));
    const script::Rotator r = script::arg_rotator(s.w.get(s.rider, "Rotation"));
    EXPECT_NEAR(r.yaw, 16384, 2);
    EXPECT_EQ(r.pitch, 0);
  }
}

}  // namespace
}  // namespace qv7::world
