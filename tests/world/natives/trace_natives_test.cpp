#include "world/natives/trace_natives.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/vm.h"
#include "support/collision_geometry.h"
#include "support/world_kit/natives_kit.h"
#include "world/collision/collision_trace.h"
#include "world/collision/sweep_tests.h"
#include "world/lib/world.h"

namespace qv7::world {
namespace {

using core::Vec3;
using script::ObjId;
using script::Value;
using testing::KitWorld;
using testing::show_result;
using testing::show_value;
using T = testing::PropertyType;
using Strings = std::vector<std::string>;

// A wall facing -x at x = 128 (y and z from -512 to 512), and a floor at z = 0.
constexpr float kTraceWallX = 128.0f;

KitWorld trace_world() {
  testing::ActorKit parts = testing::natives_kit_parts();
  for (const char* flag : {"bBlockZeroExtentTraces", "bProjTarget"}) {
    parts.kit.add_property(parts.kit.actor, testing::kit_field(flag, T::Bool));
  }
  KitWorld w = testing::build_natives_world(parts);
  CollisionWorld& collision = w.world().collision;
  collision = new_collision_world(nullptr);
  testing::add_triangles(collision, testing::box_triangles({kTraceWallX, -512, -512}, {kTraceWallX + 16, 512, 512}));
  testing::add_triangles(collision, testing::floor_triangles(-512, -512, kTraceWallX, 512, 0));
  return w;
}

// A colliding cylinder that blocks line and box traces and actors.
ObjId blocker(KitWorld& w, std::string_view cls, std::string_view name, Vec3 at, float radius = 8,
              float height = 8) {
  const ObjId a = w.add_actor(cls, name);
  testing::place_cylinder(w, a, at, radius, height);
  w.set(a, "bBlockZeroExtentTraces", Value::of_bool(true));
  w.set(a, "bBlockActors", Value::of_bool(true));
  return a;
}

struct TraceCall {
  std::optional<ObjId> self;
  Vec3 end;
  std::optional<Vec3> start = std::nullopt;
  std::optional<bool> trace_actors = std::nullopt;
  std::optional<Vec3> extent = std::nullopt;
};

// "result at location normal".
std::string trace(KitWorld& w, const TraceCall& c) {
  std::vector<Value> args{Value::of_int(7), Value::of_int(7), testing::vector_value(c.end),
                          c.start ? testing::vector_value(*c.start) : Value(),
                          c.trace_actors ? Value::of_bool(*c.trace_actors) : Value(),
                          c.extent ? testing::vector_value(*c.extent) : Value()};
  const std::string result = show_result(w.vm(), native_trace(w.vm(), c.self, args));
  return result + " at " + show_value(w.vm(), args[0]) + " normal " + show_value(w.vm(), args[1]);
}

std::string name_of(std::string_view result) { return std::string(result.substr(0, result.find(' '))); }

TEST(TraceNatives, TraceWithoutAHitAndWithoutACaller) {
  KitWorld w = trace_world();
  const ObjId thing = w.add_actor("Thing", "Thing0");
  w.set(thing, "Location", testing::vector_value({0, 0, 50}));
  EXPECT_EQ(trace(w, {thing, {0, 100, 60}}),
            "Object(None) at Struct(Float(0.0), Float(100.0), Float(60.0)) normal Struct(Float(0.0), Float(0.0), "
            "Float(0.0))");
  // Without a caller nothing is written; without an end the trace goes to
  // the origin, into the floor's surface, and ends there without a hit.
  EXPECT_EQ(trace(w, {std::nullopt, {0, 100, 60}}), "Object(None) at Int(7) normal Int(7)");
  std::vector<Value> short_args;
  EXPECT_EQ(show_result(w.vm(), native_trace(w.vm(), thing, short_args)), "Object(None)");
}

TEST(TraceNatives, LevelHitsAnswerTheLevelInfoAndActorsNeedTraceActors) {
  KitWorld w = trace_world();
  const ObjId thing = w.add_actor("Thing", "Thing0");
  w.set(thing, "Location", testing::vector_value({0, 0, 50}));
  blocker(w, "Pawn", "Pawn1", {64, 0, 50});
  // A mover whose own geometry lies in the collision world, nearer still.
  const ObjId door = w.add_actor("Mover", "Door");
  testing::add_triangles(w.world().collision, testing::box_triangles({32, -16, 0}, {40, 16, 100}), kHitActor, door);

  EXPECT_EQ(trace(w, {thing, {0, 0, -50}}),
            "LevelInfo0 at Struct(Float(0.0), Float(0.0), Float(0.03125)) normal Struct(Float(0.0), Float(0.0), "
            "Float(1.0))");
  // The caller does not collide, so actors are not traced: the pawn is
  // passed, the mover's geometry is hit by the world trace.
  EXPECT_EQ(name_of(trace(w, {thing, {200, 0, 50}})), "Door");
  EXPECT_EQ(name_of(trace(w, {thing, {200, 0, 50}, Vec3{48, 0, 50}})), "LevelInfo0");
  EXPECT_EQ(name_of(trace(w, {thing, {200, 0, 50}, Vec3{48, 0, 50}, true})), "Pawn1");
  w.set(thing, "bCollideActors", Value::of_bool(true));
  EXPECT_EQ(name_of(trace(w, {thing, {200, 0, 50}, Vec3{48, 0, 50}})), "Pawn1");
  // A World without a LevelInfo answers None for the level.
  w.world().level_info.reset();
  EXPECT_EQ(name_of(trace(w, {thing, {0, 0, -50}})), "Object(None)");
}

TEST(TraceNatives, AControllersTraceIgnoresItsPawnAndWhatThePawnOwns) {
  KitWorld w = trace_world();
  const ObjId controller = w.add_actor("Controller", "Brain");
  const ObjId pawn = blocker(w, "Pawn", "Body", {32, 0, 50});
  w.set(controller, "Pawn", Value::of_object(pawn));
  w.set(controller, "Location", testing::vector_value({0, 0, 50}));
  // The pawn's own geometry in the world, and a shield it owns.
  testing::add_triangles(w.world().collision, testing::box_triangles({20, -16, 0}, {44, 16, 100}), kHitActor, pawn);
  const ObjId shield = blocker(w, "Thing", "Shield", {60, 0, 50});
  w.set(shield, "Owner", Value::of_object(pawn));
  const ObjId stranger = blocker(w, "Pawn", "Stranger", {90, 0, 50});

  // Geometry behind the pawn's own is not reported either: the world trace
  // stops there and the hit is dropped.
  EXPECT_EQ(name_of(trace(w, {controller, {200, 0, 50}, std::nullopt, true})), "Stranger");
  w.set(stranger, "bCollideActors", Value::of_bool(false));
  EXPECT_EQ(name_of(trace(w, {controller, {200, 0, 50}, std::nullopt, true})), "Object(None)");
  // From the pawn itself (no Pawn of its own) the same holds.
  EXPECT_EQ(name_of(trace(w, {pawn, {200, 0, 50}, Vec3{0, 0, 50}, true})), "Object(None)");
}

TEST(TraceNatives, TheBlockingFlagFollowsTheExtent) {
  KitWorld w = trace_world();
  const ObjId thing = w.add_actor("Thing", "Thing0");
  w.set(thing, "Location", testing::vector_value({0, 0, 50}));
  const ObjId box_only = blocker(w, "Thing", "BoxOnly", {64, 0, 50});
  w.set(box_only, "bBlockZeroExtentTraces", Value::of_bool(false));
  const ObjId line_only = blocker(w, "Thing", "LineOnly", {96, 0, 50});
  w.set(line_only, "bBlockNonZeroExtentTraces", Value::of_bool(false));
  const Vec3 end{110, 0, 50};
  EXPECT_EQ(name_of(trace(w, {thing, end, std::nullopt, true})), "LineOnly");
  EXPECT_EQ(name_of(trace(w, {thing, end, std::nullopt, true, Vec3{0, 0, 1}})), "BoxOnly");
  // Trace gathers only blockers: bBlockActors or bProjTarget.
  w.set(box_only, "bBlockActors", Value::of_bool(false));
  EXPECT_EQ(name_of(trace(w, {thing, end, std::nullopt, true, Vec3{0, 0, 1}})), "Object(None)");
  w.set(box_only, "bProjTarget", Value::of_bool(true));
  EXPECT_EQ(name_of(trace(w, {thing, end, std::nullopt, true, Vec3{0, 0, 1}})), "BoxOnly");
}

// A cylinder whose front lies where the wall stops a line: both hits come
// at the same time.
ObjId tied_blocker(KitWorld& w, Vec3 start, Vec3 end) {
  const float radius = 16.0f;
  const ObjId a = blocker(w, "Pawn", "AtTheWall", {kTraceWallX - kCollisionSkin + radius, 0, 50}, radius, 8);
  const TraceHit wall = collision_trace(w.world().collision, start, end, {}, std::nullopt, false);
  const TraceHit cylinder = actor_cylinder_sweep({kTraceWallX - kCollisionSkin + radius, 0, 50}, radius, 8, start, end, {});
  EXPECT_TRUE(wall.hit() && cylinder.hit());
  EXPECT_EQ(wall.time, cylinder.time);
  return a;
}

TEST(TraceNatives, TiesGoToTheWorld) {
  KitWorld w = trace_world();
  const ObjId thing = w.add_actor("Thing", "Thing0");
  const Vec3 start{0, 0, 50}, end{256, 0, 50};
  w.set(thing, "Location", testing::vector_value(start));
  tied_blocker(w, start, end);
  EXPECT_EQ(name_of(trace(w, {thing, end, std::nullopt, true})), "LevelInfo0");
}

TEST(TraceNatives, TheTraceDownLineOfThePlayersPawn) {
  KitWorld w = trace_world();
  const ObjId player = w.add_actor("PlayerController", "Player0");
  const ObjId pawn = blocker(w, "Pawn", "Hero", {0, 0, 50});
  w.world().player_controller = player;
  w.set(player, "Pawn", Value::of_object(pawn));
  w.vm().script_log.clear();
  (void)trace(w, {pawn, {0.5f, 0, -10}});                          // down, straying half a unit
  (void)trace(w, {player, {0, 0, -10}, std::nullopt, true, Vec3{4, 4, 4}});  // from the controller's own place: a drop of 10
  (void)trace(w, {pawn, {0, 0, 0}});                               // a drop of 50 is not enough
  (void)trace(w, {pawn, {1, 0, -10}});                             // one unit sideways is too far
  (void)trace(w, {pawn, {0, 0, -10}, Vec3{0, 0, 600}});            // nothing below the floor
  w.world().player_controller.reset();
  (void)trace(w, {pawn, {0, 0, -10}});
  EXPECT_EQ(w.vm().script_log,
            (Strings{"trace down from [0, 0, 50] (actors true, extent [0, 0, 0]): hit None at "
                     "Some(Vec3(0.41640624, 0.0, 0.03125)) normal Some(Vec3(0.0, 0.0, 1.0))",
                     "trace down from [0, 0, 600] (actors true, extent [0, 0, 0]): hit None at "
                     "Some(Vec3(0.0, 0.0, 0.03125)) normal Some(Vec3(0.0, 0.0, 1.0))"}));
}

TEST(TraceNatives, FastTraceIsClearUpToTheCallersOwnGeometry) {
  KitWorld w = trace_world();
  const ObjId door = w.add_actor("Mover", "Door");
  w.set(door, "Location", testing::vector_value({0, 0, 50}));
  testing::add_triangles(w.world().collision, testing::box_triangles({32, -16, 0}, {40, 16, 100}), kHitActor, door);
  const ObjId other = w.add_actor("Thing", "Other");
  w.set(other, "Location", testing::vector_value({0, 0, 50}));
  blocker(w, "Pawn", "Pawn0", {20, 0, 50});  // actors never block a fast trace

  const auto fast = [&](std::optional<ObjId> self, Vec3 end, std::optional<Vec3> start = std::nullopt) {
    std::vector<Value> args{testing::vector_value(end)};
    if (start) args.push_back(testing::vector_value(*start));
    return show_result(w.vm(), native_fast_trace(w.vm(), self, args));
  };
  EXPECT_EQ(fast(door, {200, 0, 50}), "Bool(true)");  // the wall behind the door counts for nothing
  EXPECT_EQ(fast(other, {200, 0, 50}), "Bool(false)");
  EXPECT_EQ(fast(other, {20, 0, 50}), "Bool(true)");
  EXPECT_EQ(fast(other, {0, 0, 50}, Vec3{200, 0, 50}), "Bool(false)");  // the other way
  EXPECT_EQ(fast(other, {-100, 0, 50}, Vec3{-50, 0, 50}), "Bool(true)");
  EXPECT_EQ(fast(std::nullopt, {200, 0, 50}), "Bool(true)");
}

// TraceActors rows as "actor location normal", the out positions only.
Strings trace_actors(KitWorld& w, ObjId self, std::optional<script::EntryIndex> filter, Vec3 end,
                     std::optional<Vec3> start = std::nullopt, std::optional<Vec3> extent = std::nullopt) {
  std::vector<Value> args{filter ? Value::of_object(w.vm().db.entry(*filter).class_object) : Value::none_object(),
                          Value::none_object(), Value(), Value(), testing::vector_value(end),
                          start ? testing::vector_value(*start) : Value(),
                          extent ? testing::vector_value(*extent) : Value()};
  script::IteratorResult r = native_trace_actors(w.vm(), self, args);
  if (!r.ok()) return {"error: " + r.error().text()};
  Strings rows;
  for (const std::vector<Value>& row : r.value()) {
    EXPECT_EQ(row.size(), args.size());
    rows.push_back(show_value(w.vm(), row[1]) + " " + show_value(w.vm(), row[2]) + " " +
                   show_value(w.vm(), row[3]));
  }
  return rows;
}

TEST(TraceNatives, TraceActorsListsEveryActorHitAndTheWorldNearestFirst) {
  KitWorld w = trace_world();
  const ObjId thing = w.add_actor("Thing", "Thing0");
  const Vec3 start{0, 0, 50}, end{256, 0, 50};
  w.set(thing, "Location", testing::vector_value(start));
  tied_blocker(w, start, end);
  blocker(w, "Thing", "Near", {60, 0, 50});
  const ObjId mine = blocker(w, "Thing", "Mine", {40, 0, 50});
  w.set(mine, "Owner", Value::of_object(thing));
  const ObjId quiet = blocker(w, "Thing", "NotBlocking", {80, 0, 50});
  w.set(quiet, "bBlockActors", Value::of_bool(false));  // TraceActors does not ask for blockers
  // Never gathered: volumes, static meshes that are world geometry, and
  // actors that do not collide.
  blocker(w, "PhysicsVolume", "Water", {20, 0, 50});
  const ObjId rock = blocker(w, "StaticMeshActor", "Rock", {30, 0, 50});
  w.set(rock, "StaticMesh", Value::of_object(rock));
  w.set(rock, "bWorldGeometry", Value::of_bool(true));
  const ObjId ghost = blocker(w, "Thing", "Ghost", {50, 0, 50});
  w.set(ghost, "bCollideActors", Value::of_bool(false));

  const Strings rows = trace_actors(w, thing, std::nullopt, end);
  ASSERT_EQ(rows.size(), 4u) << ::testing::PrintToString(rows);
  EXPECT_EQ(rows[0], "Near Struct(Float(52.0), Float(0.0), Float(50.0)) Struct(Float(-1.0), Float(0.0), Float(0.0))");
  EXPECT_EQ(name_of(rows[1]), "NotBlocking");
  EXPECT_EQ(name_of(rows[2]), "AtTheWall");  // equal times: the world's hit comes last
  EXPECT_EQ(name_of(rows[3]), "LevelInfo0");

  // A filter the LevelInfo fails drops the level's row.
  EXPECT_EQ(trace_actors(w, thing, w.cls("Pawn"), end).size(), 1u);
  // Without a caller there are no rows; without a LevelInfo the world's
  // row names nothing.
  EXPECT_TRUE(trace_actors(w, thing, w.cls("Pawn"), end, Vec3{0, 0, 50}, Vec3{1, 1, 1}).size() == 1u);
  std::vector<Value> none;
  ASSERT_TRUE(native_trace_actors(w.vm(), std::nullopt, none).ok());
  EXPECT_TRUE(native_trace_actors(w.vm(), std::nullopt, none).value().empty());
  w.world().level_info.reset();
  EXPECT_EQ(name_of(trace_actors(w, thing, std::nullopt, end).back()), "Object(None)");
}

TEST(TraceNatives, TraceActorsRowsArePaddedForShortArgumentLists) {
  KitWorld w = trace_world();
  const ObjId thing = w.add_actor("Thing", "Thing0");
  w.set(thing, "Location", testing::vector_value({0, 0, 50}));
  blocker(w, "Thing", "Block", {0, 0, 20});
  std::vector<Value> args{Value::none_object()};  // no end: a trace to the origin, through the blocker
  script::IteratorResult r = native_trace_actors(w.vm(), thing, args);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.value().size(), 1u);
  ASSERT_EQ(r.value()[0].size(), 4u);
  EXPECT_EQ(show_value(w.vm(), r.value()[0][1]), "Block");
}

TEST(TraceNatives, WithoutAWorldEveryTraceFails) {
  KitWorld w = trace_world();
  const ObjId thing = w.add_actor("Thing", "Thing0");
  w.detach_world();
  std::vector<Value> args{Value(), Value(), Value::vector(1, 2, 3)};
  EXPECT_EQ(show_result(w.vm(), native_trace(w.vm(), thing, args)), "error: no world loaded");
  EXPECT_EQ(show_result(w.vm(), native_fast_trace(w.vm(), thing, args)), "error: no world loaded");
  EXPECT_FALSE(native_trace_actors(w.vm(), thing, args).ok());
}

}  // namespace
}  // namespace qv7::world
