#include "world/natives/closest_nav_point.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/env.h"
#include "script/call.h"
#include "script/native_registry.h"
#include "script/vm.h"
#include "support/collision_geometry.h"
#include "support/scoped_env.h"
#include "support/world_kit/natives_kit.h"
#include "world/lib/world.h"
#include "world/natives/world_natives.h"

namespace qv7::world {
namespace {

using core::Vec3;
using script::ObjId;
using script::Value;
using testing::KitWorld;
using testing::show_result;
using T = testing::PropertyType;

// NavigationPoint and PathNode, the LevelInfo's PlayerHeroActor, and a
// ZRAIController whose script FindClosestNavPoint answers its own self.
testing::ActorKit nav_kit_parts() {
  testing::ActorKit parts = testing::natives_kit_parts();
  testing::WorldKit& kit = parts.kit;
  const testing::ObjRef nav = kit.add_class({.name = "NavigationPoint"});
  kit.add_class({.name = "PathNode", .super = nav});
  kit.add_property(parts.level_info, testing::kit_field("PlayerHeroActor", T::Object, kit.actor));
  const testing::ObjRef ai = kit.add_class({.name = "ZRAIController", .super = parts.controller});
  testing::BytecodeAssembler a = kit.assembler();
  a.return_().self();
  kit.add_function(ai, {.name = "FindClosestNavPoint",
                        .return_type = testing::ret(T::Object, kit.actor),
                        .script = a.finish()});
  return parts;
}

struct NavWorld {
  KitWorld w = testing::build_natives_world(nav_kit_parts());
  ObjId ai = w.add_actor("ZRAIController", "Brain");
  ObjId pawn = w.add_actor("Pawn", "Body");

  NavWorld() {
    w.world().collision = new_collision_world(nullptr);
    w.set(ai, "Pawn", Value::of_object(pawn));
    testing::place_cylinder(w, pawn, {0, 0, 50}, 20, 40);
  }
  ObjId node(std::string_view name, Vec3 at, std::string_view cls = "PathNode") {
    const ObjId n = w.add_actor(cls, name);
    w.set(n, "Location", testing::vector_value(at));
    return n;
  }
  // A wall across the x axis at x, from y0 to y1.
  void wall(float x, float y0, float y1) {
    testing::add_triangles(w.world().collision, testing::box_triangles({x, y0, -100}, {x + 8, y1, 200}));
  }
  std::string choice() {
    std::vector<Value> none;
    return show_result(w.vm(), native_find_closest_nav_point(w.vm(), ai, none));
  }
};

TEST(ClosestNavPoint, NearestClearPointWithinReach) {
  NavWorld n;
  n.node("TooFar", {1501, 0, 50});
  n.node("Thing", {100, 0, 50}, "Thing");  // not a navigation point
  EXPECT_EQ(n.choice(), "Object(None)");
  n.node("Far", {1400, 0, 50});
  EXPECT_EQ(n.choice(), "Far");
  // A clear point at 900 beats a blocked one at 100; a blocked one is the
  // answer only when nothing within reach is clear.
  n.wall(50, -10, 10);
  n.node("Blocked", {100, 0, 50});
  n.node("Open", {0, 900, 50});
  EXPECT_EQ(n.choice(), "Open");
  n.wall(-10, 880, 920);
  n.wall(1300, -10, 10);
  EXPECT_EQ(n.choice(), "Blocked");
}

TEST(ClosestNavPoint, ScoreTiesGoToTheEarlierPoint) {
  NavWorld n;
  n.node("East", {500, 0, 50});
  n.node("West", {-500, 0, 50});
  EXPECT_EQ(n.choice(), "East");
  // Both blocked: the fallback keeps the earlier one too.
  n.wall(100, -10, 10);
  n.wall(-108, -10, 10);
  EXPECT_EQ(n.choice(), "East");
}

TEST(ClosestNavPoint, PointsAwayFromTheHeroCountDouble) {
  NavWorld n;
  const ObjId hero = n.w.add_actor("Pawn", "Hero");
  n.w.set(hero, "Location", testing::vector_value({3000, 0, 50}));
  n.node("Behind", {-1000, 0, 50});
  // Without a hero it scores 1000.
  EXPECT_EQ(n.choice(), "Behind");
  n.w.set(*n.w.world().level_info, "PlayerHeroActor", Value::of_object(hero));
  EXPECT_EQ(n.choice(), "Object(None)");  // 2000: out of reach
  n.node("Ahead", {1400, 0, 50});
  n.node("AheadNear", {600, 0, 50});
  EXPECT_EQ(n.choice(), "AheadNear");
  // 700 behind scores 1400, more than 600 ahead.
  n.node("BehindNear", {-700, 0, 50});
  EXPECT_EQ(n.choice(), "AheadNear");
  // A hero standing on the pawn gives no direction: plain distances.
  n.w.set(hero, "Location", testing::vector_value({0, 0, 50}));
  EXPECT_EQ(n.choice(), "AheadNear");
  n.node("BehindNearer", {-500, 0, 50});
  EXPECT_EQ(n.choice(), "BehindNearer");
}

TEST(ClosestNavPoint, ATraceStoppedByThePawnOrTheNodeIsClear) {
  NavWorld n;
  const ObjId target = n.node("Target", {400, 0, 50});
  n.node("Second", {800, 0, 50});
  CollisionWorld& collision = n.w.world().collision;
  // The node's own geometry stops the trace before it arrives.
  testing::add_triangles(collision, testing::box_triangles({380, -20, 0}, {420, 20, 100}), kHitActor, target);
  EXPECT_EQ(n.choice(), "Target");
  // Another actor's geometry blocks: the nearest point is then only the
  // fallback, and a farther clear point wins.
  const ObjId crate = n.w.add_actor("Thing", "Crate");
  testing::add_triangles(collision, testing::box_triangles({200, -20, 0}, {240, 20, 100}), kHitActor, crate);
  EXPECT_EQ(n.choice(), "Target");
  n.node("Clear", {0, -1000, 50});
  EXPECT_EQ(n.choice(), "Clear");
  // The pawn's own geometry around its start stops the trace before the
  // crate, and counts as clear.
  testing::add_triangles(collision, testing::box_triangles({-30, -30, 0}, {30, 30, 100}), kHitActor, n.pawn);
  EXPECT_EQ(n.choice(), "Target");
}

TEST(ClosestNavPoint, NoneWithoutAPawnOrNavigationPoints) {
  NavWorld n;
  n.node("Only", {100, 0, 50});
  EXPECT_EQ(n.choice(), "Only");
  n.w.set(n.ai, "Pawn", Value::none_object());
  EXPECT_EQ(n.choice(), "Object(None)");
  std::vector<Value> none;
  EXPECT_EQ(show_result(n.w.vm(), native_find_closest_nav_point(n.w.vm(), std::nullopt, none)), "Object(None)");
  // Without the class NavigationPoint nothing is one.
  KitWorld plain = testing::natives_kit();
  const ObjId controller = plain.add_actor("Controller", "C");
  plain.set(controller, "Pawn", Value::of_object(plain.add_actor("Pawn", "P")));
  EXPECT_EQ(show_result(plain.vm(), native_find_closest_nav_point(plain.vm(), controller, none)), "Object(None)");
  plain.detach_world();
  EXPECT_EQ(show_result(plain.vm(), native_find_closest_nav_point(plain.vm(), controller, none)),
            "error: no world loaded");
}

TEST(ClosestNavPoint, TheSwitchLeavesTheScriptsOwnBody) {
  const auto call = [](NavWorld& n) {
    const auto function = script::find_function_entry_by_name(n.w.vm().db, "FindClosestNavPoint");
    EXPECT_TRUE(function);
    std::vector<Value> none;
    return show_result(n.w.vm(), script::call_function(n.w.vm(), function.value_or(0), n.ai, none));
  };
  {
    testing::ScopedEnv unset("QV7_NO_NAV_OVERRIDE", std::nullopt);
    core::reset_env_cache();
    NavWorld n;
    n.node("Only", {100, 0, 50});
    EXPECT_EQ(call(n), "Only");
    // Registered once, the override stays, whatever the switch says later.
    testing::ScopedEnv set("QV7_NO_NAV_OVERRIDE", "1");
    core::reset_env_cache();
    register_world_natives(n.w.vm());
    EXPECT_EQ(call(n), "Only");
  }
  {
    testing::ScopedEnv set("QV7_NO_NAV_OVERRIDE", "");
    core::reset_env_cache();
    NavWorld n;
    n.node("Only", {100, 0, 50});
    EXPECT_FALSE(n.w.vm().override_natives.contains("zraicontroller.findclosestnavpoint"));
    EXPECT_EQ(call(n), "Brain");
    // Once the first answer is cached, unsetting the switch changes nothing
    // (unset behind the cache's back: a guard would forget the answer).
    ::unsetenv("QV7_NO_NAV_OVERRIDE");
    register_world_natives(n.w.vm());
    EXPECT_EQ(call(n), "Brain");
  }
  core::reset_env_cache();
}

}  // namespace
}  // namespace qv7::world
