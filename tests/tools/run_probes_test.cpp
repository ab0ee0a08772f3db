// The set-up probes of `qv7-run level` over the runner's builder level and,
// where a case needs exact geometry, a collision world made by hand: the
// pawn block, each probe switch, the loops that could not end, and the
// readers of baked collision.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "run/probe_traces.h"
#include "run/setup_probes.h"
#include "runner_level.h"
#include "script/objects.h"
#include "support/collision_geometry.h"
#include "support/world_kit/anim_kit.h"
#include "support/scoped_env.h"
#include "world/collision/collision_trace.h"

namespace qv7::run {
namespace {

using script::ObjId;
using testing::ScopedEnv;

using ProbeSwitches = RunnerSwitches;

// The lines of `text` after the pawn block (which starts every probe run
// that has a pawn and has seven lines).
std::string after_pawn_block(const std::string& text) {
  std::size_t at = 0;
  for (int line = 0; line < 7 && at != std::string::npos; ++line) {
    at = text.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  return at == std::string::npos ? std::string() : text.substr(at);
}

// The loaded level's collision swapped for an empty one the test fills.
world::CollisionWorld& hand_world(RunnerLevel& level) {
  level.world().collision = world::new_collision_world(nullptr);
  return level.world().collision;
}

world::ActorShape cylinder(ObjId actor, core::Vec3 at, float radius, float height) {
  world::ActorShape shape;
  shape.actor = actor;
  shape.location = at;
  shape.half_extent = {radius, radius, height};
  shape.blocks_actors = true;
  shape.blocks_players = true;
  return shape;
}

TEST(SetupProbes, TraceSummaries) {
  world::TraceHit hit;
  EXPECT_EQ(trace_summary(hit, {4000, 0, 0}), "None");
  // A quarter of the way along, on an actor.
  hit.kind = world::kHitActor;
  hit.time = 0.25f;
  hit.normal = {-1, 0, 0};
  EXPECT_EQ(trace_summary(hit, {4000, 0, 0}), "Some((1000.0, Vec3(-1.0, 0.0, 0.0), true))");
  hit.kind = world::kHitLevel;
  hit.time = 0.5f;
  hit.normal = {0, 0, 1};
  EXPECT_EQ(trace_summary(hit, {0, 0, -200}), "Some((100.0, Vec3(0.0, 0.0, 1.0), false))");
}

TEST(SetupProbes, ThePawnBlockTracesAroundThePawn) {
  ProbeSwitches none;
  RunnerLevel level;
  // An actor's cylinder a quarter of the forward trace away; nothing above
  // or below. Traces stop a hair before what they meet.
  hand_world(level).actor_shapes.push_back(
      cylinder(level.actor("Crate0"), kPawnStart + core::Vec3{1020, 0, 0}, 20, 40));
  const std::string block = level.probes();
  EXPECT_TRUE(block.starts_with("collision: 0 triangles\n"
                                "path network: 0 navigation points, 0 links\n"
                                "  trace down from pawn at [0, 0, 50]: None\n"
                                "  trace up from pawn at [0, 0, 50]: None\n"
                                "  trace forward from pawn at [0, 0, 50]: Some((999.9"))
      << block;
  EXPECT_NE(block.find(", Vec3(-1.0, 0.0, 0.0), true))\n"
                       "  box [25, 25, 44] trace down: None\n"
                       "  box [25, 25, 44] trace forward: Some((974.9"),
            std::string::npos)
      << block;

  // The builder level: the slabs count, and the floor below is level
  // geometry.
  RunnerLevel loaded;
  const std::string floor = loaded.probes();
  EXPECT_TRUE(floor.starts_with("collision: 24 triangles\npath network: 0 navigation points, 0 links\n"
                                "  trace down from pawn at [0, 0, 50]: Some((49.9"))
      << floor;
  EXPECT_NE(floor.find(", Vec3(0.0, 0.0, 1.0), false))\n  trace up"), std::string::npos) << floor;

  // Without a pawn there is no block.
  loaded.w().set(loaded.player(), "Pawn", script::Value::none_object());
  EXPECT_EQ(loaded.probes(), "");
}

TEST(SetupProbes, PolygonsOfTheLevelModelInABox) {
  RunnerLevel level;
  const std::string node0 =
      "node 0 flags 0x00000000 actor ref 0 normal (1.00,0.00,0.00) bounds "
      "(340282346638528859811704183484516925440,340282346638528859811704183484516925440,"
      "340282346638528859811704183484516925440)..(-340282346638528859811704183484516925440,"
      "-340282346638528859811704183484516925440,-340282346638528859811704183484516925440)\n";
  const std::string node4 =
      "node 4 flags 0x00400000 actor ref 7 normal (0.00,0.00,1.00) bounds (-1000,-1000,0)..(1000,1000,0)\n";
  const struct {
    const char* box;
    std::string lines;
  } cases[] = {
      {"-10,-10,-1,10,10,1", node4},
      // Touching counts.
      {"1000, 1000, 0, 2000, 2000, 5", node4},
      {"1000.5,0,0,2000,1,1", ""},
      // A node whose vertices all lie past its lists keeps the empty box,
      // which only an unbounded query meets.
      {"-inf,-inf,-inf,inf,inf,inf", node0 + node4},
      {"-10,-10,-1,10,10", ""},
  };
  for (const auto& c : cases) {
    ProbeSwitches switches({{"QV7_POLYS", c.box}});
    EXPECT_EQ(after_pawn_block(level.probes()), c.lines) << c.box;
  }
}

TEST(SetupProbes, TheGridMapsFloorHeights) {
  RunnerLevel level;
  world::CollisionWorld& world = hand_world(level);
  // Floors whose hit puts a 2-unit box's centre at 120.5: level geometry
  // under x = 5, an actor's under x = 25, nothing under x = 45.
  testing::add_triangles(world, testing::floor_triangles(0, -10, 10, 10, 118.5f));
  testing::add_triangles(world, testing::floor_triangles(20, -10, 30, 10, 118.5f), world::kHitActor,
                         level.actor("Crate0"));
  level.w().set(level.player(), "Pawn", script::Value::none_object());
  const struct {
    const char* grid;
    std::string rows;
  } cases[] = {
      {"5,0,45,0,20,300,-300", "y      0.0:  120.5   120.5m   --   \n"},
      {"5, -10, 45, 10, 20, 300, -300",
       "y    -10.0:  120.5   120.5m   --   \ny     10.0:  120.5   120.5m   --   \n"},
      // x0 above x1: the rows keep their labels only; y0 above y1: no rows.
      {"45,-10,5,10,20,300,-300", "y    -10.0:\ny     10.0:\n"},
      {"5,10,45,-10,20,300,-300", ""},
      {"5,0,45,0,20,300", ""},
  };
  for (const auto& c : cases) {
    ProbeSwitches switches({{"QV7_PROBE_GRID", c.grid}});
    EXPECT_EQ(level.probes(), c.rows) << c.grid;
  }
  // A pawn-sized box meets both floors from its own centre 38 up.
  ProbeSwitches pawn_sized({{"QV7_PROBE_GRID", "3,0,27,0,24,300,-300"}, {"QV7_PROBE_PAWN", ""}});
  EXPECT_EQ(level.probes(), "y      0.0:  156.5   156.5m\n");
}

TEST(SetupProbes, SweepsAlongYAndXStopOrRunFree) {
  RunnerLevel level;
  world::CollisionWorld& world = hand_world(level);
  const ObjId crate = level.actor("Crate0");
  // Along y at x = 0: a level wall at y 100 below z 100, an actor's at y
  // 200 from z 150 to 250. Along x at y = 500 the same at x 100 and 200.
  testing::add_triangles(world, testing::box_triangles({-50, 100, 0}, {50, 102, 100}));
  testing::add_triangles(world, testing::box_triangles({-50, 200, 150}, {50, 202, 250}), world::kHitActor, crate);
  testing::add_triangles(world, testing::box_triangles({100, 450, 0}, {102, 550, 100}));
  testing::add_triangles(world, testing::box_triangles({200, 450, 150}, {202, 550, 250}), world::kHitActor, crate);
  level.w().set(level.player(), "Pawn", script::Value::none_object());
  ProbeSwitches switches({{"QV7_PROBE_EXT", "1,1,1"},
                          {"QV7_PROBE_Y", "0,50,350,150,0,300"},
                          {"QV7_PROBE_X", "500,50,350,150,0,300"}});
  EXPECT_EQ(level.probes(),
            "z    50.0: stops at y     99.0 normal (0.00,-1.00,0.00) actor None\n"
            "z   200.0: stops at y    199.0 normal (0.00,-1.00,0.00) actor Some(\"Room.TheLevel.Crate0\")\n"
            "z   350.0: free\n"
            "z    50.0: stops at x     99.0 normal (-1.00,0.00,0.00) actor None\n"
            "z   200.0: stops at x    199.0 normal (-1.00,0.00,0.00) actor Some(\"Room.TheLevel.Crate0\")\n"
            "z   350.0: free\n");
}

TEST(SetupProbes, TheGateDrawsAnOpeningFromTheTopDown) {
  RunnerLevel level;
  world::CollisionWorld& world = hand_world(level);
  // A wall across x = 600 with a gap from y -20 to 20, up to z 100.
  testing::add_triangles(world, testing::box_triangles({600, -100, 0}, {602, -20, 100}));
  testing::add_triangles(world, testing::box_triangles({600, 20, 0}, {602, 100, 100}));
  level.w().set(level.player(), "Pawn", script::Value::none_object());
  ProbeSwitches switches({{"QV7_PROBE_EXT", "1,1,1"}, {"QV7_PROBE_GATE", "601,0,1,0,50,-60,60,60,40,140,50"}});
  EXPECT_EQ(level.probes(), "z    140 ...\nz     90 #.#\nz     40 #.#\n");
  // Without a direction across the opening there is nothing to draw.
  ProbeSwitches still({{"QV7_PROBE_GATE", "601,0,0,0,50,-60,60,60,40,140,50"}});
  EXPECT_EQ(level.probes(), "");
}

TEST(SetupProbes, StackedSurfacesTopDownAtMostTwelve) {
  RunnerLevel level;
  // The two slabs' tops and bottoms, then the solid floor again and again.
  ProbeSwitches switches({{"QV7_PROBE_Z", "300,0,500,-50"}});
  const std::string lines = after_pawn_block(level.probes());
  EXPECT_TRUE(lines.starts_with("surface z 210.0 actor Some(\"Room.TheLevel.SlabHigh\")\n"
                                "surface z 200.0 actor Some(\"Room.TheLevel.SlabHigh\")\n"
                                "surface z 110.0 actor Some(\"Room.TheLevel.SlabLow\")\n"
                                "surface z 100.0 actor Some(\"Room.TheLevel.SlabLow\")\n"
                                "surface z 0.1 actor None\n"))
      << lines;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 12);
}

TEST(SetupProbes, TheMoverDumpListsItsPlacedTriangles) {
  RunnerLevel level;
  for (const char* name : {"Lift0", "TheLevel.Lift0", "Room.TheLevel.Lift0", "ift0", "SlabLow"}) {
    ProbeSwitches switches({{"QV7_DUMP_MOVER", name}});
    const std::string lines = after_pawn_block(level.probes());
    // Only a trailing part of the path after a dot names the mover; the
    // slab has no model of its own.
    const bool named = std::string_view(name).ends_with("Lift0") && std::string_view(name) != "Room.TheLevel.Lift0";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), named ? 12 : 0) << name;
    if (named) {
      EXPECT_TRUE(lines.starts_with("tri (-332,-32,0) (-332,32,0) (-268,32,0)\n")) << lines;
    }
  }
}

TEST(SetupProbes, BonesOfASkeletalActorFromItsLocation) {
  RunnerLevel level;
  level.w().set(level.player(), "Pawn", script::Value::none_object());
  // A pawn made at run time has a plain name: no text with a dot before it
  // names it.
  testing::add_stick_actor(level.w(), "Pawn", "Runner");
  for (const char* name : {"Runner", "Figure", "Gauge0"}) {
    ProbeSwitches switches({{"QV7_BONES", name}});
    EXPECT_EQ(level.probes(), "") << name;
  }
  // Scaled by half and drawn off its Location by its pivot: bones and the
  // mesh offset follow.
  const ObjId figure = level.actor("Figure0");
  level.w().set(figure, "DrawScale", script::Value::of_float(0.5f));
  level.w().set(figure, "PrePivot", script::vector_value({1, 2, 3}));
  ProbeSwitches switches({{"QV7_BONES", "Figure0"}});
  EXPECT_EQ(level.probes(),
            "bone root: (1.0,2.0,3.0)\n"
            "bone spine: (1.0,2.0,13.0)\n"
            "bone head: (1.0,2.0,18.0)\n"
            "mesh offset Vec3(1.0, 2.0, 3.0)\n"
            "view offset 0\n");
}

TEST(SetupProbes, LoopsThatWouldNotEndPrintNothing) {
  RunnerLevel level;
  level.w().set(level.player(), "Pawn", script::Value::none_object());
  for (const char* step : {"0", "-1", "nan", "inf"}) {
    const std::string s(step);
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"QV7_PROBE_GRID", "0,0,100,100," + s + ",300,-300"},
             {"QV7_PROBE_Y", "0,0,100," + s + ",0,300"},
             {"QV7_PROBE_X", "0,0,100," + s + ",0,300"},
             {"QV7_PROBE_GATE", "0,0,1,0,50,-60,60," + s + ",0,100,50"},
             {"QV7_PROBE_GATE", "0,0,1,0,50,-60,60,60,0,100," + s}}) {
      ProbeSwitches switches({{name, value}});
      EXPECT_EQ(level.probes(), "") << name << "=" << value;
    }
  }
  // A step below half an ulp of its start, a bound that is not finite, and
  // more sweeps than the cap.
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"QV7_PROBE_Y", "0,1e8,2e8,1,0,300"},
           {"QV7_PROBE_Y", "0,0,inf,1,0,300"},
           {"QV7_PROBE_GRID", "0,0,2000,2000,1,300,-300"}}) {
    ProbeSwitches switches({{name, value}});
    EXPECT_EQ(level.probes(), "") << name << "=" << value;
  }
}

TEST(SetupProbes, StepCounts) {
  EXPECT_EQ(rising_steps(0, 10, 5, 100), 3u);
  EXPECT_EQ(rising_steps(10, 0, 5, 100), 0u);
  EXPECT_EQ(falling_steps(10, 0, 5, 100), 3u);
  EXPECT_EQ(rising_steps(0, 10, 1, 10), std::nullopt);
  EXPECT_EQ(rising_steps(1e8f, 1e8f, 1, 100), std::nullopt);
  EXPECT_EQ(falling_steps(0, -1, 0, 100), std::nullopt);
}

TEST(SetupProbes, TheTraceOptionsAreClearAfterEveryProbe) {
  RunnerLevel level;
  ProbeSwitches switches({{"QV7_POLYS", "-10,-10,-1,10,10,1"},
                          {"QV7_PROBE_GRID", "0,0,20,20,10,300,-300"},
                          {"QV7_PROBE_Y", "0,50,60,10,-300,300"},
                          {"QV7_PROBE_GATE", "0,0,1,0,50,-60,60,60,40,140,50"},
                          {"QV7_PROBE_Z", "300,0,500,-50"},
                          {"QV7_PROBE_X", "0,50,60,10,-300,300"},
                          {"QV7_DUMP_MOVER", "Lift0"}});
  EXPECT_NE(level.probes(), "");
  const world::TraceOptions& options = level.world().collision.trace_options;
  EXPECT_EQ(options.column + options.skip_actors + options.skip_world, 0);
}

TEST(SetupProbes, TheProbeExtent) {
  const struct {
    std::optional<std::string> text;
    core::Vec3 extent;
  } cases[] = {
      {std::nullopt, {15, 15, 38}}, {"1,2", {15, 15, 38}},     {"1, 2, 3", {1, 2, 3}},
      {"1,2,3,4", {15, 15, 38}},    {"1,x,2,3", {1, 2, 3}},    {"", {15, 15, 38}},
  };
  for (const auto& c : cases) {
    ScopedEnv ext("QV7_PROBE_EXT", c.text);
    EXPECT_EQ(probe_extent_from_env(), c.extent) << c.text.value_or("<unset>");
  }
}

TEST(SetupProbes, BakedCollisionReaders) {
  RunnerLevel level;
  const world::CollisionWorld& world = level.world().collision;
  EXPECT_EQ(box_debug_text(actor_baked_bounds(world, level.actor("SlabLow"))),
            "Some((Vec3(250.0, -50.0, 100.0), Vec3(350.0, 50.0, 110.0)))");
  EXPECT_EQ(box_debug_text(actor_baked_bounds(world, level.actor("Gauge0"))), "None");
  // The mover's collision is a placed model, not triangles of its own.
  EXPECT_EQ(actor_baked_bounds(world, level.actor("Lift0")), std::nullopt);
  const world::MeshCollisionModel* lift = find_baked_record(world, level.actor("Lift0"));
  ASSERT_NE(lift, nullptr);
  EXPECT_EQ(box_debug_text(baked_bounds(*lift)), "Some((Vec3(-332.0, -32.0, 0.0), Vec3(-268.0, 32.0, 8.0)))");
  EXPECT_EQ(find_baked_record(world, level.actor("SlabLow")), nullptr);
  // A model without triangles.
  const world::CollisionBox empty = baked_bounds(world::MeshCollisionModel{});
  EXPECT_EQ(empty.min, (core::Vec3{3.4028235e38f, 3.4028235e38f, 3.4028235e38f}));
  EXPECT_EQ(empty.max, (core::Vec3{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f}));
}

}  // namespace
}  // namespace qv7::run
