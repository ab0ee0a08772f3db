// The actor sweep: the free moves, the owner's shape, the start-contact
// shrinks and steps, the nudge out of a wall, the bumps and their order.

#include "world/physics/actor_sweep.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/vm.h"
#include "world/actors/actor_shapes.h"
#include "world/collision/sweep_tests.h"
#include "world/physics/physics_world.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using Lines = std::vector<std::string>;

// A ceiling of triangles at z = 100 over the whole test area.
void add_ceiling(PhysicsWorld& p) {
  testing::add_triangles(p.collision(), testing::floor_triangles(-512, -512, kWallX, 512, 100));
}

TEST(SweepActor, ANegligibleDeltaReadsAndWritesNothing) {
  PhysicsWorld p;
  const ObjId pawn = p.pawn("P", {100, 0, 50});
  // Integer members would turn into floats if the location were written.
  p.w.set(pawn, "Location", Value::of_struct({Value::of_int(100), Value::of_int(0), Value::of_int(50)}));
  p.w.set(pawn, "Owner", Value::of_object(pawn));
  p.collision().shape_skip_owner = ObjId{999};

  const TraceHit hit = sweep_actor(p.vm(), pawn, {1e-5f, 0, 0});
  EXPECT_EQ(hit.kind, kHitNothing);
  EXPECT_TRUE(p.w.get(pawn, "Location").member(0).is(script::ValueTag::Int));
  EXPECT_EQ(p.collision().shape_skip_owner, ObjId{999});
}

TEST(SweepActor, WhoPassesThroughTheWall) {
  const struct {
    const char* what;
    bool player;
    bool collide_world;
    bool collide_actors;
    float end_x;
    std::uint32_t kind;
  } cases[] = {
      // The player's pawn moves freely; any other actor still sweeps, against
      // nothing, since both skip bytes are set.
      {"player, colliding with nothing", true, false, false, 400, kHitNothing},
      {"other actor, colliding with nothing", false, false, false, 400, kHitNothing},
      {"player colliding with the world", true, true, false, kWallX - kPawnRadius - 1.0f / 16, kHitLevel},
      {"player colliding with actors only", true, false, true, 400, kHitNothing},
  };
  for (const auto& c : cases) {
    PhysicsWorld p;
    const ObjId pawn = p.pawn("P", {100, 0, 100});
    if (c.player) p.possess(pawn);
    p.w.set(pawn, "bCollideWorld", Value::of_bool(c.collide_world));
    p.w.set(pawn, "bCollideActors", Value::of_bool(c.collide_actors));
    const TraceHit hit = sweep_actor(p.vm(), pawn, {300, 0, 0});
    EXPECT_EQ(hit.kind, c.kind) << c.what;
    EXPECT_FLOAT_EQ(p.location(pawn).x, c.end_x) << c.what;
    EXPECT_EQ(p.collision().trace_options.skip_world, 0) << c.what;  // cleared after every trace
  }
}

TEST(SweepActor, PassesThroughItsOwnersShapeOnly) {
  const struct {
    bool owned;
    float blocker_x;  // 140 overlaps the mover at the start
    std::uint32_t kind;
  } cases[] = {{true, 140, kHitNothing}, {true, 160, kHitNothing}, {false, 160, kHitActor}};
  for (const auto& c : cases) {
    PhysicsWorld p;
    const ObjId mover = p.pawn("Mover", {100, 0, 100}, "Thing");
    const ObjId blocker = p.pawn("Blocker", {c.blocker_x, 0, 100}, "Thing");
    if (c.owned) p.w.set(mover, "Owner", Value::of_object(blocker));
    rebuild_actor_shapes(p.vm());

    const TraceHit hit = sweep_actor(p.vm(), mover, {60, 0, 0});
    EXPECT_EQ(hit.kind, c.kind) << c.blocker_x;
    EXPECT_EQ(p.collision().shape_skip_owner, c.owned ? std::optional<ObjId>(blocker) : std::nullopt);
  }
}

TEST(SweepActor, LeavingTheFloorItStartsIn) {
  // Moving up 20 from sunk into the floor, under a ceiling at z = 100.
  const struct {
    const char* what;
    float sink;
    float end_z;
    float time;
  } cases[] = {
      // The 0.2 thinner cylinder is already clear of the floor: one trace,
      // whose cylinder is also 0.2 lower at the top.
      {"sunk 0.1: a shrink", 0.1f, 100 - 43.8f - 1.0f / 32, (100 - 43.8f - 1.0f / 32 - 43.9f) / 20},
      // Even the 3 thinner one starts in the floor: eight steps of 0.5 up,
      // then the rest of the move to the ceiling; the time counts the steps.
      {"sunk 4: steps of 0.5", 4, 100 - kPawnHeight - 1.0f / 32, (4 + (100 - kPawnHeight - 1.0f / 32 - 44)) / 20},
  };
  for (const auto& c : cases) {
    PhysicsWorld p;
    add_ceiling(p);
    const ObjId pawn = p.pawn("P", {100, 0, kPawnHeight - c.sink});
    const TraceHit hit = sweep_actor(p.vm(), pawn, {0, 0, 20});
    EXPECT_EQ(hit.kind, kHitLevel) << c.what;
    EXPECT_NEAR(p.location(pawn).z, c.end_z, 1e-4) << c.what;
    EXPECT_NEAR(hit.time, c.time, 1e-5) << c.what;
  }
}

TEST(SweepActor, AnEmbeddedActorIsNudgedOutBeforeTheMove) {
  const struct {
    const char* what;
    float start_x;
    float end_x;
    Lines log;
  } cases[] = {
      // 0.3 into the wall: 0.4 back along its normal is free, and the move
      // goes on from there to the wall.
      {"just inside", kWallX - kPawnRadius + 0.3f, kWallX - kPawnRadius - 1.0f / 16,
       {"nudge: pushed out of a surface with normal (-1.00,-0.00,-0.00) by 0.40"}},
      // Deep inside: nothing within 32 is free, so it stays put.
      {"deep inside", kWallX + 100, kWallX + 100, {}},
  };
  for (const auto& c : cases) {
    PhysicsWorld p;
    const ObjId pawn = p.pawn("P", {c.start_x, 0, 100});
    p.possess(pawn);
    p.vm().script_log.clear();
    const TraceHit hit = sweep_actor(p.vm(), pawn, {10, 0, 0});
    EXPECT_EQ(hit.kind, kHitLevel) << c.what;
    EXPECT_FLOAT_EQ(p.location(pawn).x, c.end_x) << c.what;
    EXPECT_EQ(p.vm().script_log, c.log) << c.what;
  }
}

TEST(SweepActor, AFallingPlayerStuckOnTheFloorIsLogged) {
  PhysicsWorld p;
  const ObjId pawn = p.pawn("P", {100, 0, kPawnHeight});
  p.possess(pawn);
  p.vm().script_log.clear();
  const TraceHit hit = sweep_actor(p.vm(), pawn, {0, 0, -30});
  EXPECT_EQ(hit.kind, kHitLevel);
  EXPECT_EQ(hit.time, 0.0f);
  EXPECT_EQ(p.vm().script_log, (Lines{"stuckfall: delta [0, 0, -30] hit normal [0, 0, 1] inside false at [100, 0, 44]"}));
}

TEST(SweepActor, BumpsGoToTheOtherActorFirst) {
  const struct {
    const char* what;
    bool controller;
    bool consumed;  // the controller's NotifyBump answer
    bool on_base;   // the walker stands on the other
    bool world_geometry;
    Lines events;
  } cases[] = {
      {"plain", false, false, false, false, {"Other.Bump(Walker)", "Walker.Bump(Other)"}},
      {"controller passes it on", true, false, false, false,
       {"OtherAI.NotifyBump(Walker)", "Other.Bump(Walker)", "Walker.Bump(Other)"}},
      {"controller consumes it", true, true, false, false, {"OtherAI.NotifyBump(Walker)", "Walker.Bump(Other)"}},
      {"the walker's base", false, false, true, false, {}},
      {"world geometry", false, false, false, true, {}},
  };
  for (const auto& c : cases) {
    PhysicsWorld p;
    const ObjId walker = p.pawn("Walker", {100, 0, 100});
    const ObjId other = p.pawn("Other", {160, 0, 100});
    if (c.controller) {
      const ObjId ai = p.w.add_actor("Controller", "OtherAI");
      p.w.set(other, "Controller", Value::of_object(ai));
      p.w.on("Controller.NotifyBump", {.result = Value::of_bool(c.consumed)});
    }
    if (c.on_base) p.w.set(walker, "Base", Value::of_object(other));
    p.w.set(other, "bWorldGeometry", Value::of_bool(c.world_geometry));
    rebuild_actor_shapes(p.vm());
    p.w.clear_events();

    const TraceHit hit = sweep_actor(p.vm(), walker, {40, 0, 0});
    EXPECT_EQ(hit.kind, kHitActor) << c.what;
    EXPECT_EQ(hit.actor, other) << c.what;
    EXPECT_EQ(p.w.event_lines(), c.events) << c.what;
  }
}

TEST(NotifyBump, NothingForADestroyedActor) {
  PhysicsWorld p;
  const ObjId a = p.pawn("A", {0, 0, 100});
  const ObjId b = p.pawn("B", {100, 0, 100});
  p.vm().db.objects.at(b).destroyed = true;
  notify_bump(p.vm(), a, b);
  notify_bump(p.vm(), b, a);
  EXPECT_TRUE(p.w.event_lines().empty());
}

}  // namespace
}  // namespace qv7::world
