// The navigation graph, anchors and route search over kit navigation
// points; expectations are f32 sums written the search's way.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <string>
#include <vector>

#include "script/objects.h"
#include "script/value_readers.h"
#include "support/collision_geometry.h"
#include "support/world_kit/nav_kit.h"
#include "world/lib/destroy.h"
#include "world/lib/static_array.h"
#include "world/lib/world.h"
#include "world/natives/controller_natives.h"
#include "world/nav/route_search.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::KitWorld;
using Names = std::vector<std::string>;

struct RouteWorld {
  KitWorld w = testing::nav_kit();
  script::Vm& vm() { return w.vm(); }
  std::string name(ObjId id) { return script::object_name(w.vm().db, id); }
  // A solid slab across the y axis from x0 to x1, between z0 and z1.
  void wall(float x0, float x1, float z0 = -100, float z1 = 500) {
    testing::add_triangles(w.world().collision, testing::box_triangles({x0, -5000, z0}, {x1, 5000, z1}));
  }
  // Every RouteCache element names `marker`, to show which ones a search writes.
  void fill_cache(ObjId controller, ObjId marker) {
    const StaticArraySlot cache = find_static_array(vm(), controller, "RouteCache");
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(cache.count); ++i) {
      set_static_array_element(vm(), controller, cache, i, Value::of_object(marker));
    }
  }
  std::vector<std::string> anchors(core::Vec3 at, ObjId pawn) {
    std::vector<std::string> out;
    const auto graph = build_path_graph(vm());
    for (const Anchor& a : find_anchor_nodes(vm(), *graph, pawn, at)) {
      out.push_back(fmt::format("{}@{}", name(graph->nodes[a.node]), a.distance));
    }
    return out;
  }
};

TEST(PathGraph, EdgesAndTheirCosts) {
  RouteWorld r;
  const ObjId a = testing::nav_point(r.w, "A", {0, 0, 0});
  const ObjId b = testing::nav_point(r.w, "B", {30, 40, 0});
  const ObjId gone = testing::nav_point(r.w, "Gone", {10, 0, 0});
  const ObjId thing = r.w.add_actor("Thing", "T");
  const ObjId c = testing::nav_point(r.w, "C", {0, 0, 120}, "NavigationPoint");
  testing::link(r.w, a, b, 0);                         // straight line: 50
  testing::link(r.w, a, b, -7);                        // also the straight line
  testing::link(r.w, a, c, Value::of_float(1.9f));     // truncated to 1
  testing::link(r.w, a, thing, 5);                     // not a node: left out
  testing::link(r.w, a, gone, 5);                      // deleted node: left out
  testing::link(r.w, b, c, 250);
  r.w.set(c, "PathList", Value::of_int(3));            // not an array: no edges
  std::vector<Value> odd = r.w.get(b, "PathList").as_array();
  odd.insert(odd.begin(), Value::of_int(4));            // not a reference: skipped
  odd.insert(odd.begin(), Value::none_object());
  r.w.set(b, "PathList", Value::of_array(odd));
  ASSERT_TRUE(destroy_actor(r.vm(), gone));

  const auto graph = build_path_graph(r.vm());
  ASSERT_EQ(graph->nodes, (std::vector<ObjId>{a, b, c}));
  EXPECT_EQ(graph->locations[2], (core::Vec3{0, 0, 120}));
  std::vector<std::string> edges;
  for (std::size_t n = 0; n < graph->edges.size(); ++n) {
    for (const PathEdge& e : graph->edges[n]) edges.push_back(fmt::format("{}>{}:{}", n, e.to, e.cost));
  }
  EXPECT_EQ(edges, (Names{"0>1:50", "0>1:50", "0>2:1", "1>2:250"}));

  // Built once per level: later moves and links change nothing.
  r.w.set(a, "Location", testing::vector_value({900, 0, 0}));
  testing::link(r.w, c, a, 9);
  const auto again = build_path_graph(r.vm());
  EXPECT_EQ(again.get(), graph.get());
  EXPECT_EQ(again->locations[0], (core::Vec3{0, 0, 0}));
  EXPECT_TRUE(again->edges[2].empty());
}

TEST(PathGraph, NoNavigationClassGivesNoNodes) {
  KitWorld w = testing::natives_kit();
  w.add_actor("Thing", "T");
  EXPECT_TRUE(build_path_graph(w.vm())->nodes.empty());
}

TEST(ReachableByTrace, SecondTraceAtHalfTheHeight) {
  struct Case {
    float wall_bottom, wall_top, collision_height;
    bool reachable;
  };
  // The first line runs at z 24, the second at max(height, 24) / 2.
  const Case cases[] = {
      {20, 30, 0, true},    // the second line passes below at 12
      {20, 30, 80, true},   // and above at 40
      {5, 30, 0, false},    // both lines blocked
      {20, 60, 80, false},  // 40 is inside the wall too
      {30, 60, 80, true},   // the first line passes below
  };
  for (const Case& c : cases) {
    RouteWorld r;
    r.wall(100, 110, c.wall_bottom, c.wall_top);
    const testing::AiPair ai = testing::ai_pair(r.w, "Bot", {0, 0, 0});
    r.w.set(ai.pawn, "CollisionHeight", Value::of_float(c.collision_height));
    EXPECT_EQ(reachable_by_trace(r.vm(), ai.pawn, {0, 0, 0}, {200, 0, 0}), c.reachable)
        << c.wall_bottom << ".." << c.wall_top << " h " << c.collision_height;
  }
}

TEST(AnchorNodes, RangeCountTiesAndTraces) {
  RouteWorld r;
  const testing::AiPair ai = testing::ai_pair(r.w, "Bot", {0, 0, 0});
  testing::nav_point(r.w, "Far", {1500, 0, 0});       // exactly at the bound: never
  testing::nav_point(r.w, "Edge", {0, 1499.9f, 0});
  testing::nav_point(r.w, "TieB", {0, -300, 0});
  testing::nav_point(r.w, "TieA", {300, 0, 0});
  testing::nav_point(r.w, "Behind", {-200, 0, 0});    // nearest, behind a wall
  testing::nav_point(r.w, "Near", {100, 0, 0});
  testing::nav_point(r.w, "Mid", {0, 600, 0});
  r.wall(-150, -140);
  // Ties keep node order; the fifth reachable candidate is left out.
  EXPECT_EQ(r.anchors({0, 0, 0}, ai.pawn), (Names{"Near@100", "TieB@300", "TieA@300", "Mid@600"}));
  EXPECT_EQ(r.anchors({0, 5000, 0}, ai.pawn), Names{});
}

TEST(NodeCosts, BlockedAndWrappingSums) {
  RouteWorld r;
  struct Case {
    Value cost, extra, blocked;
    float expected;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<Case> cases = {
      {Value::of_int(5), Value::of_int(-8), Value::of_bool(false), -3},
      {Value::of_int(2147483647), Value::of_int(1), Value(), -2147483648.0f},
      {Value::of_float(2.9f), Value::of_byte(200), Value::of_int(0), 202},
      {Value::of_int(5), Value(), Value::of_bool(true), inf},
      {Value::of_int(5), Value(), Value::of_int(2), inf},
      {Value::of_int(5), Value(), Value::of_object(ObjId{0}), inf},
      {Value::of_int(5), Value(), Value::of_float(1.0f), 5},  // a Float never blocks
  };
  std::vector<ObjId> nodes;
  for (const Case& c : cases) {
    const ObjId n = testing::nav_point(r.w, "N", {});
    r.w.set(n, "cost", c.cost);
    r.w.set(n, "ExtraCost", c.extra);
    r.w.set(n, "bBlocked", c.blocked);
    nodes.push_back(n);
  }
  const std::vector<float> costs = collect_node_costs(r.vm(), nodes);
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(costs[i], cases[i].expected) << i;
}

TEST(FindRoute, DirectShortcutOnlyForAGoalActor) {
  RouteWorld r;
  const testing::AiPair ai = testing::ai_pair(r.w, "Bot", {0, 0, 0});
  const ObjId goal = r.w.add_actor("Thing", "Goal");
  const ObjId marker = r.w.add_actor("Thing", "Marker");
  r.w.set(ai.controller, "RouteGoal", Value::of_object(marker));
  const RouteResult shortcut = find_route(r.vm(), ai.controller, {300, 0, 0}, goal);
  ASSERT_TRUE(shortcut.found);
  EXPECT_EQ(shortcut.target, goal);
  Names cache(testing::kRouteCacheDim, "Object(None)");
  cache[0] = "Goal";
  EXPECT_EQ(testing::route_cache_names(r.w, ai.controller), cache);
  EXPECT_EQ(testing::show_value(r.vm(), r.w.get(ai.controller, "RouteGoal")), "Marker");
  EXPECT_EQ(testing::show_value(r.vm(), r.w.get(ai.controller, "RouteDist")), "Float(0.0)");
  // A point in plain view takes no shortcut, and the graph is empty.
  EXPECT_FALSE(find_route(r.vm(), ai.controller, {300, 0, 0}, std::nullopt).found);
  // Behind a wall the goal actor is searched for in the (empty) graph.
  r.wall(100, 110);
  EXPECT_FALSE(find_route(r.vm(), ai.controller, {300, 0, 0}, goal).found);
}

TEST(FindRoute, OneNodeRouteAndTheSecondNodeRule) {
  struct Case {
    core::Vec3 pawn_at;
    float radius;
    const char* target;
  };
  // Routes A -> B; B lies 1490 from A so that only A anchors the pawn and
  // only B the goal.
  const Case cases[] = {
      {{-15, 0, 100}, 10, "B"},   // within 16 of A horizontally: the second node
      {{-17, 0, 0}, 10, "A"},
      {{-29, 0, 0}, 30, "B"},     // within the radius
      {{-30, 0, 0}, 30, "A"},
  };
  for (const Case& c : cases) {
    RouteWorld r;
    const ObjId a = testing::nav_point(r.w, "A", {0, 0, 0});
    const ObjId b = testing::nav_point(r.w, "B", {1490, 0, 0});
    testing::link(r.w, a, b, 0);
    const testing::AiPair ai = testing::ai_pair(r.w, "Bot", c.pawn_at);
    r.w.set(ai.pawn, "CollisionRadius", Value::of_float(c.radius));
    const RouteResult found = find_route(r.vm(), ai.controller, {1540, 0, 0}, std::nullopt);
    ASSERT_TRUE(found.found);
    EXPECT_EQ(r.name(found.target), c.target) << c.pawn_at.x;
  }
  // A route of one node is that node, even with the pawn standing on it.
  RouteWorld r;
  const ObjId only = testing::nav_point(r.w, "Only", {100, 0, 0});
  const testing::AiPair ai = testing::ai_pair(r.w, "Bot", {100, 0, 0});
  const RouteResult found = find_route(r.vm(), ai.controller, {160, 80, 0}, std::nullopt);
  ASSERT_TRUE(found.found);
  EXPECT_EQ(found.target, only);
  EXPECT_EQ(testing::show_value(r.vm(), r.w.get(ai.controller, "RouteGoal")), "Only");
  EXPECT_EQ(r.w.get(ai.controller, "RouteDist").as_float(), 0.0f + 100.0f);
}

TEST(FindRoute, BlockedNodesStartButAreNeverEntered) {
  struct Case {
    bool a_blocked, b_blocked, found;
  };
  const Case cases[] = {{false, false, true}, {true, false, true}, {false, true, false}};
  for (const Case& c : cases) {
    RouteWorld r;
    // The pawn is 100 from A and exactly 1500 from B; the goal the reverse.
    const ObjId a = testing::nav_point(r.w, "A", {0, 0, 0});
    const ObjId b = testing::nav_point(r.w, "B", {1400, 0, 0});
    testing::link(r.w, a, b, 0);
    r.w.set(a, "bBlocked", Value::of_bool(c.a_blocked));
    r.w.set(b, "bBlocked", Value::of_bool(c.b_blocked));
    const testing::AiPair ai = testing::ai_pair(r.w, "Bot", {-100, 0, 0});
    const RouteResult found = find_route(r.vm(), ai.controller, {1500, 0, 0}, std::nullopt);
    EXPECT_EQ(found.found, c.found) << c.a_blocked << c.b_blocked;
    if (!c.found) {
      EXPECT_EQ(testing::show_value(r.vm(), r.w.get(ai.controller, "RouteGoal")), "Object(None)");
      continue;
    }
    EXPECT_EQ(found.target, a);
    Names cache(testing::kRouteCacheDim, "Object(None)");
    cache[0] = "A";
    cache[1] = "B";
    EXPECT_EQ(testing::route_cache_names(r.w, ai.controller), cache);
    EXPECT_EQ(r.w.get(ai.controller, "RouteDist").as_float(), (1400.0f + 100.0f) + 100.0f);
  }
}

TEST(FindRoute, LongRoutesFillTheCacheUpToItsSize) {
  struct Case {
    int nodes;
    const char* controller_class;
    std::size_t cache_dim;
  };
  // Nodes farther apart than the anchor range: one anchor at each end.
  constexpr float kSpacing = 1600;
  const Case cases[] = {{20, "AIController", 16}, {3, "AIController", 16}, {20, "ShortController", 4},
                        {3, "ShortController", 4}};
  for (const Case& c : cases) {
    RouteWorld r;
    std::vector<ObjId> chain;
    for (int i = 0; i < c.nodes; ++i) {
      chain.push_back(testing::nav_point(r.w, fmt::format("P{}", i), {kSpacing * static_cast<float>(i), 0, 0}));
      if (i > 0) testing::link(r.w, chain[static_cast<std::size_t>(i - 1)], chain.back(), 0);
    }
    const testing::AiPair ai = testing::ai_pair(r.w, "Bot", {-10, 0, 0}, c.controller_class);
    r.w.set(ai.controller, "RouteNext", Value::of_int(77));
    r.fill_cache(ai.controller, r.w.add_actor("Thing", "Old"));
    const ObjId goal_actor = r.w.add_actor("Thing", "Flag");
    const float end = kSpacing * static_cast<float>(c.nodes - 1);
    r.wall(end - 700, end - 690);  // no shortcut
    const RouteResult found = find_route(r.vm(), ai.controller, {end + 10, 0, 0}, goal_actor);
    ASSERT_TRUE(found.found);
    Names expected;
    for (std::size_t i = 0; i < c.cache_dim; ++i) {
      expected.push_back(i < chain.size() ? fmt::format("P{}", i) : "Object(None)");
    }
    EXPECT_EQ(testing::route_cache_names(r.w, ai.controller), expected);
    EXPECT_EQ(testing::show_value(r.vm(), r.w.get(ai.controller, "RouteGoal")), "Flag");
    float dist = 10;
    for (int i = 1; i < c.nodes; ++i) dist = kSpacing + dist;
    EXPECT_EQ(r.w.get(ai.controller, "RouteDist").as_float(), 10.0f + dist);
    EXPECT_EQ(testing::show_value(r.vm(), r.w.get(ai.controller, "RouteNext")),
              c.controller_class == std::string("ShortController") ? "Int(77)" : "Empty");
  }
}

TEST(FindRoute, CheaperNodeWinsOverTheShorterLine) {
  RouteWorld r;
  // Two ways from S to G: over Up (300 + 300) or over Down (250 + 250 with
  // an extra cost of 200 for entering Down).
  const ObjId s = testing::nav_point(r.w, "S", {0, 0, 0});
  const ObjId up = testing::nav_point(r.w, "Up", {1000, 0, 0});
  const ObjId down = testing::nav_point(r.w, "Down", {1000, -1000, 0});
  const ObjId g = testing::nav_point(r.w, "G", {2000, 0, 0});
  testing::link(r.w, s, up, 300);
  testing::link(r.w, up, g, 300);
  testing::link(r.w, s, down, 250);
  testing::link(r.w, down, g, 250);
  r.w.set(down, "cost", Value::of_int(150));
  r.w.set(down, "ExtraCost", Value::of_int(50));
  const testing::AiPair ai = testing::ai_pair(r.w, "Bot", {-10, 0, 0});
  r.wall(500, 510);  // only S anchors the pawn, only G the goal
  r.wall(1500, 1510);
  const RouteResult found = find_route(r.vm(), ai.controller, {2010, 0, 0}, std::nullopt);
  ASSERT_TRUE(found.found);
  EXPECT_EQ(found.target, up);  // the pawn stands within its radius of S
  const Names cache = testing::route_cache_names(r.w, ai.controller);
  EXPECT_EQ((Names(cache.begin(), cache.begin() + 4)), (Names{"S", "Up", "G", "Object(None)"}));
  EXPECT_EQ(r.w.get(ai.controller, "RouteDist").as_float(), 10.0f + (300.0f + (300.0f + 10.0f)));
  // A negative cost makes Down the cheaper way.
  r.w.set(down, "cost", Value::of_int(-200));
  ASSERT_TRUE(find_route(r.vm(), ai.controller, {2010, 0, 0}, std::nullopt).found);
  EXPECT_EQ(testing::route_cache_names(r.w, ai.controller)[1], "Down");
  EXPECT_EQ(r.w.get(ai.controller, "RouteDist").as_float(),
            10.0f + (250.0f + ((250.0f + 10.0f) + (-200.0f + 50.0f))));
}

TEST(FindRoute, NegativeCycleEnds) {
  RouteWorld r;
  const ObjId a = testing::nav_point(r.w, "A", {0, 0, 0});
  const ObjId b = testing::nav_point(r.w, "B", {1000, 0, 0});
  const ObjId c = testing::nav_point(r.w, "C", {2000, 0, 0});
  testing::link_both(r.w, a, b);
  testing::link(r.w, b, c, 0);
  r.w.set(a, "cost", Value::of_int(-5000));
  r.w.set(b, "cost", Value::of_int(-5000));
  const testing::AiPair ai = testing::ai_pair(r.w, "Bot", {-10, 0, 0});
  r.wall(500, 510);
  r.wall(1500, 1510);
  r.fill_cache(ai.controller, r.w.add_actor("Thing", "Old"));
  const RouteResult found = find_route(r.vm(), ai.controller, {2010, 0, 0}, std::nullopt);
  // The cycle A <-> B lowers its costs until the push budget is spent; C is
  // reached but every predecessor walk from it loops.
  EXPECT_FALSE(found.found);
  EXPECT_EQ(testing::route_cache_names(r.w, ai.controller), Names(testing::kRouteCacheDim, "Old"));
  EXPECT_EQ(testing::show_value(r.vm(), r.w.get(ai.controller, "RouteDist")), "Float(0.0)");
}

TEST(FindRoute, WithoutAPawnOrAnchorsNothingIsFound) {
  RouteWorld r;
  testing::nav_point(r.w, "A", {0, 0, 0});
  const ObjId lone = r.w.add_actor("AIController", "Lone");
  EXPECT_FALSE(find_route(r.vm(), lone, {10, 0, 0}, std::nullopt).found);
  const testing::AiPair ai = testing::ai_pair(r.w, "Bot", {0, 0, 0});
  EXPECT_FALSE(find_route(r.vm(), ai.controller, {5000, 0, 0}, std::nullopt).found);  // no goal anchor
  r.w.set(ai.pawn, "Location", testing::vector_value({-5000, 0, 0}));
  EXPECT_FALSE(find_route(r.vm(), ai.controller, {10, 0, 0}, std::nullopt).found);  // no start anchor
}

// The route and reachability natives answer what the search and the
// traces say, through their arguments' readings.
TEST(ControllerRouteNatives, AnswerThroughTheSearchAndTheTraces) {
  RouteWorld r;
  const testing::AiPair ai = testing::ai_pair(r.w, "Bot", {0, 0, 0});
  const ObjId goal = r.w.add_actor("Thing", "Goal");
  r.w.set(goal, "Location", testing::vector_value({300, 0, 0}));
  testing::link_both(r.w, testing::nav_point(r.w, "A", {0, 40, 0}), testing::nav_point(r.w, "B", {300, 40, 0}));
  const auto call = [&](script::NativeFn native, Value arg) {
    std::vector<Value> args{std::move(arg)};
    return testing::show_result(r.vm(), native(r.vm(), ai.controller, args));
  };
  const Value to_goal = Value::of_object(goal);
  const Value goal_point = Value::vector(300, 0, 0);
  EXPECT_EQ(call(&native_find_path_toward, to_goal), "Goal");  // in plain view
  EXPECT_EQ(call(&native_find_path_to, goal_point), "A");      // never the shortcut
  EXPECT_EQ(call(&native_actor_reachable, to_goal), "Bool(true)");
  EXPECT_EQ(call(&native_point_reachable, goal_point), "Bool(true)");

  r.wall(100, 110);
  EXPECT_EQ(call(&native_actor_reachable, to_goal), "Bool(false)");
  EXPECT_EQ(call(&native_point_reachable, goal_point), "Bool(false)");
  EXPECT_EQ(call(&native_point_reachable, Value::vector(50, 0, 0)), "Bool(true)");
  EXPECT_EQ(call(&native_find_path_toward, Value::none_object()), "Object(None)");
}

}  // namespace
}  // namespace qv7::world
