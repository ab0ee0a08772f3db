// A mover's state code waiting for its key through FinishInterpolation,
// run by the tick: the state code goes before the physics in the actor
// loop, so the code after the wait runs on the tick after the key.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/state.h"
#include "support/script_package.h"
#include "support/world_kit/movers_kit.h"
#include "world/level/tick_world.h"
#include "world/lib/property_access.h"
#include "world/physics/physics_dispatch.h"
#include "world/physics/physics_world.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using T = testing::PropertyType;

// A Lift class whose state "Run" starts a move, waits for the key and says
// so: StartMove(); FinishInterpolation(); Arrived(); stop.
testing::KitWorld lift_world() {
  testing::ActorKit parts = testing::movers_kit_parts();
  testing::WorldKit& kit = parts.kit;
  const testing::ObjRef lift = kit.add_class({.name = "Lift", .super = kit.class_ref("Mover")});
  kit.add_event(lift, "StartMove");
  kit.add_event(lift, "Arrived");
  const testing::ObjRef run = kit.add_state(lift, {.name = "Run"});
  testing::BytecodeAssembler a = kit.assembler();
  const auto begin = a.label();
  a.bind(begin).line_number(1);
  a.virtual_call("StartMove").end_parms();
  a.virtual_call("FinishInterpolation").end_parms();
  a.virtual_call("Arrived").end_parms();
  a.stop();
  a.label_table({{kit.engine.name("Begin"), begin}}, kit.engine.none());
  kit.engine.set_script(run, a.finish());
  return testing::build_natives_world(parts);
}

// The tick on which "Arrived" is logged, counting from 1; 0 when never.
int arrival_tick(bool interpolating, float rate) {
  testing::KitWorld w = lift_world();
  const ObjId lift = w.add_actor("Lift", "Lift0");
  w.set(lift, "Physics", Value::of_byte(kPhysMovingBrush));
  w.on("Lift.StartMove", {.set_on_self = {{"PhysAlpha", Value::of_float(0)},
                                          {"PhysRate", Value::of_float(rate)},
                                          {"bInterpolating", Value::of_bool(interpolating)}}});
  EXPECT_TRUE(script::goto_state(w.vm(), lift, w.vm().db.intern_name("Run"), script::kNoneName).ok());
  for (int tick = 1; tick <= 100; ++tick) {
    tick_world(w.vm(), kTick);
    for (const std::string& line : w.event_lines()) {
      if (line == "Lift0.Arrived()") return tick;
    }
  }
  return 0;
}

TEST(MoverStateCode, CodeAfterFinishInterpolationRunsOnTheTickAfterTheKey) {
  // The tick that reaches the key, the Part's way in f32.
  const float rate = 6;
  float alpha = 0;
  int key_tick = 0;
  while (alpha < 1) {
    alpha = std::min(kTick * rate + alpha, 1.0f);
    ++key_tick;
  }
  EXPECT_EQ(arrival_tick(true, rate), key_tick + 1);
}

TEST(MoverStateCode, AMoverThatIsNotInterpolatingGoesOnAtTheNextTick) {
  EXPECT_EQ(arrival_tick(false, 6), 2);
}

}  // namespace
}  // namespace qv7::world
