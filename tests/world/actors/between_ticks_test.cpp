// What the tick keeps of an actor from one tick to the next (its touch
// shape, its collision shape, its class's answers) against every way the
// actor can change in between: each case changes one input after a quiet
// tick and checks the next tick's touch events and collision shapes, and
// that a run answering every class question afresh sees the same.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/world_kit/actor_kit.h"
#include "world/actors/spawn.h"
#include "world/actors/touching.h"
#include "world/level/tick_world.h"
#include "world/lib/destroy.h"
#include "world/lib/world.h"
#include "world/natives/actor_state_natives.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::KitWorld;
using Lines = std::vector<std::string>;

constexpr float kBetweenTicksStep = 0.1f;

// The actor kit with a recorded Tick and the shadow class, so that class
// answers show in the events.
KitWorld between_ticks_world() {
  testing::ActorKit parts = testing::actor_kit_parts();
  parts.kit.add_event(parts.kit.actor, "Tick",
                      {testing::param("DeltaTime", testing::PropertyType::Float)});
  parts.kit.add_class({.name = "ShadowProjector"});
  return parts.kit.build();
}

// A: touches C; B: apart from both; V: a volume with a box far away; P: a
// pawn apart from everything. A, B and P block actors, so they have
// collision shapes.
struct Level {
  KitWorld w = between_ticks_world();
  ObjId a, b, c, v, p;

  explicit Level(bool fresh) {
    w.world().fresh_answers = fresh;
    a = cylinder("A", "Thing", {0, 0, 0});
    b = cylinder("B", "Thing", {30, 0, 0});
    c = cylinder("C", "Thing", {-8, 0, 15});
    v = cylinder("V", "Volume", {1000, 0, 0});
    w.world().touch.brush_boxes[v] = CollisionBox{{1000, 0, 0}, {1100, 100, 100}};
    p = cylinder("P", "Pawn", {500, 0, 0});
    for (const ObjId blocker : {a, b, p}) w.set(blocker, "bBlockActors", Value::of_bool(true));
    for (const ObjId actor : {a, b, c, v, p}) move_actor_and_touch(w.vm(), actor);
    tick_world(w.vm(), kBetweenTicksStep);  // the first pass, and nothing changes on it
    w.clear_events();
  }
  ObjId cylinder(const char* name, const char* cls, core::Vec3 at) {
    const ObjId actor = w.add_actor(cls, name);
    testing::place_cylinder(w, actor, at, 6, 10);
    return actor;
  }
  script::Vm& vm() { return w.vm(); }

  // The events of the tick that follow, Touch and UnTouch only.
  Lines touch_lines() {
    Lines lines;
    for (std::string& line : w.event_lines()) {
      if (line.find(".Touch(") != std::string::npos || line.find(".UnTouch(") != std::string::npos) {
        lines.push_back(std::move(line));
      }
    }
    return lines;
  }
  // One actor's collision shape as the last rebuild made it.
  std::string shape_of(ObjId actor) {
    for (const ActorShape& s : w.world().collision.actor_shapes) {
      if (s.actor != actor) continue;
      return fmt::format("{}x{} at ({}, {}, {}){}", s.half_extent[0], s.half_extent[2],
                         s.location.x, s.location.y, s.location.z, s.is_pawn ? " pawn" : "");
    }
    return "none";
  }
  std::string all_shapes() {
    std::string text;
    for (const ObjId actor : w.world().actors) text += shape_of(actor) + "; ";
    return text;
  }
};

Value vector(float x, float y, float z) { return testing::vector_value({x, y, z}); }

TEST(BetweenTicks, EachChangeReachesTheNextTick) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    std::function<void(Level&)> change;
    Lines events;        // the change's and the next tick's, in order
    char actor;          // whose collision shape is checked
    std::string shape;   // after the next tick
  } cases[] = {
      {"nothing", [](Level&) {}, {}, 'A', "6x10 at (0, 0, 0)"},
      {"Location written",
       [](Level& l) { l.w.set(l.b, "Location", vector(10, 0, 0)); },
       {"B.Touch(A)", "A.Touch(B)"}, 'B', "6x10 at (10, 0, 0)"},
      {"Location by FarMoveActor",
       [](Level& l) {
         std::vector<Value> args{vector(10, 0, 0), Value::of_bool(false), Value::of_bool(true)};
         ASSERT_TRUE(native_far_move_actor(l.vm(), l.b, args).ok());
       },
       {"B.Touch(A)", "A.Touch(B)"}, 'B', "6x10 at (10, 0, 0)"},
      {"CollisionRadius by SetCollisionSize",
       [](Level& l) {
         std::vector<Value> args{Value::of_float(25), Value::of_float(10)};
         ASSERT_TRUE(native_set_collision_size(l.vm(), l.b, args).ok());
       },
       {"B.Touch(A)", "A.Touch(B)"}, 'B', "25x10 at (30, 0, 0)"},
      {"CollisionRadius written",
       [](Level& l) { l.w.set(l.a, "CollisionRadius", Value::of_float(25)); },
       {"A.Touch(B)", "B.Touch(A)"}, 'A', "25x10 at (0, 0, 0)"},
      {"CollisionHeight written",
       [](Level& l) { l.w.set(l.c, "CollisionHeight", Value::of_float(4)); },
       {"C.UnTouch(A)", "A.UnTouch(C)"}, 'C', "none"},
      {"a CollisionHeight that is not a number",
       [nan](Level& l) { l.w.set(l.a, "CollisionHeight", Value::of_float(nan)); },
       {"A.UnTouch(C)", "C.UnTouch(A)"}, 'A', "none"},
      {"bCollideActors off",
       [](Level& l) { l.w.set(l.a, "bCollideActors", Value::of_bool(false)); },
       {"A.UnTouch(C)", "C.UnTouch(A)"}, 'A', "none"},
      {"bBlockActors off: no touch input",
       [](Level& l) { l.w.set(l.a, "bBlockActors", Value::of_bool(false)); }, {}, 'A', "none"},
      // Not part of either touch shape: the touch stands until an update.
      {"bBlockNonZeroExtentTraces off",
       [](Level& l) {
         l.w.set(l.a, "bBlockNonZeroExtentTraces", Value::of_bool(false));
         l.w.set(l.c, "bBlockNonZeroExtentTraces", Value::of_bool(false));
       },
       {}, 'A', "6x10 at (0, 0, 0)"},
      {"destroyed", [](Level& l) { ASSERT_TRUE(destroy_actor(l.vm(), l.c)); }, {"A.UnTouch(C)"},
       'C', "none"},
      // A volume's touch shape is its box, which moving does not change.
      {"a volume's Location", [](Level& l) { l.w.set(l.v, "Location", vector(0, 0, 0)); }, {}, 'V',
       "none"},
      {"moved into a volume's box",
       [](Level& l) { l.w.set(l.p, "Location", vector(1050, 50, 50)); },
       {"P.Touch(V)", "V.Touch(P)"}, 'P', "6x10 at (1050, 50, 50) pawn"},
      // The record of B now stands for an actor of another class, as when a
      // level reload makes a map object live again.
      {"class changed in place",
       [](Level& l) { l.vm().db.objects.at(l.b).class_entry = l.w.cls("Pawn"); }, {}, 'B',
       "6x10 at (30, 0, 0) pawn"},
  };
  for (const auto& c : cases) {
    Lines events[2];
    std::string shapes[2];
    for (const bool fresh : {false, true}) {
      Level l(fresh);
      c.change(l);
      tick_world(l.vm(), kBetweenTicksStep);
      const ObjId checked = c.actor == 'A' ? l.a : c.actor == 'B' ? l.b : c.actor == 'C' ? l.c
                                         : c.actor == 'V' ? l.v : l.p;
      EXPECT_EQ(l.shape_of(checked), c.shape) << c.what << (fresh ? ", fresh" : "");
      events[fresh] = l.touch_lines();
      shapes[fresh] = l.all_shapes();
    }
    EXPECT_EQ(events[0], c.events) << c.what;
    EXPECT_EQ(events[1], events[0]) << c.what;
    EXPECT_EQ(shapes[1], shapes[0]) << c.what;
  }
}

TEST(BetweenTicks, ASpawnedActorIsShapedAndTouchesOnTheNextTick) {
  for (const bool fresh : {false, true}) {
    Level l(fresh);
    const Value thing = Value::of_object(l.vm().db.entry(l.w.cls("Thing")).class_object);
    std::vector<Value> args{thing, Value(), Value(), vector(5, 0, 0)};
    const script::NativeResult made = spawn_actor(l.vm(), std::nullopt, args);
    ASSERT_TRUE(made.ok());
    const ObjId spawned = *script::arg_object(*made);
    // Spawned without a size, it touches nothing until it has one.
    testing::place_cylinder(l.w, spawned, {5, 0, 0}, 6, 10);
    l.w.set(spawned, "bBlockActors", Value::of_bool(true));
    tick_world(l.vm(), kBetweenTicksStep);
    EXPECT_EQ(l.touch_lines(), (Lines{"Thing1000.Touch(A)", "A.Touch(Thing1000)"})) << fresh;
    EXPECT_EQ(l.shape_of(spawned), "6x10 at (5, 0, 0)") << fresh;
  }
}

// The class questions of the actor loop follow an actor whose record comes
// to stand for another class: static furniture starts and stops ticking,
// a shadow projector gets no Tick.
TEST(BetweenTicks, ClassAnswersFollowTheActorsClass) {
  for (const bool fresh : {false, true}) {
    KitWorld w = between_ticks_world();
    w.world().fresh_answers = fresh;
    const ObjId actor = w.add_actor("StaticMeshActor", "X");
    w.set(actor, "bStatic", Value::of_bool(true));
    auto tick_lines = [&] {
      w.clear_events();
      tick_world(w.vm(), kBetweenTicksStep);
      return w.event_lines();
    };
    auto become = [&](const char* cls) { w.vm().db.objects.at(actor).class_entry = w.cls(cls); };
    EXPECT_EQ(tick_lines(), Lines{}) << fresh;
    become("Thing");
    EXPECT_EQ(tick_lines(), Lines{"X.Tick(Float(0.1))"}) << fresh;
    become("ShadowProjector");
    EXPECT_EQ(tick_lines(), Lines{}) << fresh;
    become("StaticMeshActor");
    w.set(actor, "bStatic", Value::of_bool(false));  // furniture that is not static ticks
    EXPECT_EQ(tick_lines(), Lines{"X.Tick(Float(0.1))"}) << fresh;
    w.set(actor, "bStatic", Value::of_bool(true));
    EXPECT_EQ(tick_lines(), Lines{}) << fresh;
  }
}

}  // namespace
}  // namespace qv7::world
