/*
 * Answers where a controller's pawn should head next to reach a goal. find_route first tries a
 * straight trace to a goal actor; otherwise it takes the level's cached graph, finds the nodes
 * that the pawn's position and the goal can each be joined to, and passes them with fresh per-node
 * costs to search_route. A route that is found is written to the controller's properties before
 * the next node is chosen. The graph's shape and edge costs are kept between calls, while blocking
 * and extra costs are read again for each search.
 */
#include "world/nav/route_search.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/numeric.h"
#include "script/objects.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/collision/collision_trace.h"
#include "world/lib/class_query.h"
#include "world/lib/property_access.h"
#include "world/lib/static_array.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/nav/route_core.h"
#include "world/nav/route_heap.h"

namespace qv7::world {

using script::ObjId;
using script::Value;

namespace {

// Trace heights above the floor-level locations of nodes and pawns.
constexpr float kEyeTraceHeight = 24.0f;
// Applied before the halving, so a pawn 10 high is traced at 12 and one 78 high at 39.
constexpr float kMinHalfHeightBase = 24.0f;
constexpr float kHalfFactor = 0.5f;
// A pawn this close to its first route node (horizontally) heads for the
// second one; never less than this radius.
constexpr float kMinArrivalRadius = 16.0f;

float straight_distance(core::Vec3 a, core::Vec3 b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  const float dz = a.z - b.z;
  return std::sqrt(dz * dz + (dx * dx + dy * dy));
}

float horizontal_distance(core::Vec3 a, core::Vec3 b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

// Turns one node's PathList into edges. An entry is skipped when it names no object, does not
// instantiate, has no End, or ends at something that is not a graph node. index_of must already
// hold all the nodes, or edges to later ones would be lost.
std::vector<PathEdge> node_edges(script::Vm& vm, const PathGraph& graph, std::size_t node,
                                 const ObjectMap<std::size_t>& index_of) {
  std::vector<PathEdge> edges;
  const Value path_list = get_property(vm, graph.nodes[node], "PathList");
  if (!path_list.is(script::ValueTag::Array)) return edges;
  for (const Value& element : path_list.as_array()) {
    const std::optional<ObjId> reach = script::arg_object(element);
    if (!reach) continue;
    if (!script::instantiate_object(vm.db, *reach, vm.actor_class)) continue;
    const std::optional<ObjId> end = script::arg_object(property_ref(vm, *reach, "End"));
    if (!end) continue;
    const auto end_node = index_of.find(*end);
    if (end_node == index_of.end()) continue;
    const std::int32_t distance = script::arg_int(property_ref(vm, *reach, "Distance"));
    // A Distance of zero or less is replaced by the straight line: nodes at (0,0,0) and
    // (300,400,0) then cost 500. Edge costs are therefore not negative, and only a node's extra
    // cost can lower a route's total.
    const float cost = distance > 0
                           ? static_cast<float>(distance)
                           : straight_distance(graph.locations[node], graph.locations[end_node->second]);
    edges.push_back({end_node->second, cost});
  }
  return edges;
}

}  // namespace

std::shared_ptr<const PathGraph> build_path_graph(script::Vm& vm) {
  if (World& world = world_of(vm); world.nav_graph) return world.nav_graph;
  auto graph = std::make_shared<PathGraph>();
  const std::vector<ObjId> actors = world_of(vm).actors;
  const std::optional<script::EntryIndex> nav_class = vm.db.find_class_by_name("NavigationPoint");
  ObjectMap<std::size_t> index_of;
  // Without the class the graph stays empty, and that empty graph is cached like any other.
  if (nav_class) {
    for (const ObjId actor : actors) {
      if (vm.db.objects.at(actor).destroyed) continue;
      if (!object_is_a(vm, actor, nav_class)) continue;
      index_of.emplace(actor, graph->nodes.size());
      graph->nodes.push_back(actor);
      graph->locations.push_back(get_float_vector_property(vm, actor, "Location"));
    }
  }
  // Edges need a second pass because a reach spec may end at a node that comes later in the actor
  // list.
  graph->edges.resize(graph->nodes.size());
  for (std::size_t node = 0; node < graph->nodes.size(); ++node) {
    graph->edges[node] = node_edges(vm, *graph, node, index_of);
  }
  world_of(vm).nav_graph = graph;
  return graph;
}

bool reachable_by_trace(script::Vm& vm, ObjId pawn, core::Vec3 from, core::Vec3 to) {
  const float height = script::arg_float(property_ref(vm, pawn, "CollisionHeight"));
  const CollisionWorld& collision = world_of(vm).collision;
  // Both ends are raised by the same lift, so the line keeps the slope between the two locations.
  const auto clear_at = [&](float lift) {
    const core::Vec3 up{0, 0, lift};
    return !collision_trace(collision, from + up, to + up, {}, std::nullopt, false).hit();
  };
  if (clear_at(kEyeTraceHeight)) return true;
  return clear_at(std::max(height, kMinHalfHeightBase) * kHalfFactor);
}

std::vector<Anchor> find_anchor_nodes(script::Vm& vm, const PathGraph& graph, ObjId pawn,
                                      core::Vec3 location) {
  std::vector<Anchor> candidates;
  for (std::size_t node = 0; node < graph.locations.size(); ++node) {
    const float d = straight_distance(graph.locations[node], location);
    // A NaN distance fails this test too, so a node with a non-finite location is not a candidate.
    if (d < kAnchorRange) candidates.push_back({node, d});
  }
  // Sorting before tracing lets the loop below stop at the nearest reachable nodes instead of
  // tracing the whole range. The sort is stable, which keeps equal distances in node order.
  std::stable_sort(candidates.begin(), candidates.end(), [](const Anchor& a, const Anchor& b) {
    return total_order_key(a.distance) < total_order_key(b.distance);
  });
  std::vector<Anchor> kept;
  for (const Anchor& candidate : candidates) {
    if (kept.size() == kMaxAnchors) break;
    if (reachable_by_trace(vm, pawn, location, graph.locations[candidate.node])) {
      kept.push_back(candidate);
    }
  }
  return kept;
}

std::vector<float> collect_node_costs(script::Vm& vm, std::span<const ObjId> nodes) {
  std::vector<float> costs;
  costs.reserve(nodes.size());
  for (const ObjId node : nodes) {
    if (script::arg_bool(property_ref(vm, node, "bBlocked"))) {
      costs.push_back(std::numeric_limits<float>::infinity());
      continue;
    }
    // The sum can be negative, whether from script values or from wrapping (2147483647 + 1 gives
    // -2147483648). search_route bounds its pushes for that case.
    const std::int32_t sum = core::wrapping_add(script::arg_int(property_ref(vm, node, "cost")),
                                                script::arg_int(property_ref(vm, node, "ExtraCost")));
    costs.push_back(static_cast<float>(sum));
  }
  return costs;
}

namespace {

// Needs a found route, since it reads the last node. A route longer than the cache loses its tail
// there, but RouteGoal and RouteDist still describe the whole of it.
void write_route(script::Vm& vm, ObjId controller, const PathGraph& graph, const RouteCore& core,
                 std::optional<ObjId> goal_actor) {
  const StaticArraySlot cache = find_static_array(vm, controller, "RouteCache");
  const std::uint64_t written = std::min<std::uint64_t>(cache.count, kRouteCacheSize);
  for (std::uint64_t i = 0; i < written; ++i) {
    // Slots past the route's end are set to None so that nodes of an earlier, longer route do not
    // linger: a 5-node route in a 16-element cache writes 5 nodes and 11 Nones.
    const Value element = i < core.route.size() ? Value::of_object(graph.nodes[core.route[i]])
                                                : Value::none_object();
    set_static_array_element(vm, controller, cache, static_cast<std::int64_t>(i), element);
  }
  const ObjId last = graph.nodes[core.route.back()];
  set_property(vm, controller, "RouteGoal", Value::of_object(goal_actor ? *goal_actor : last));
  set_property(vm, controller, "RouteDist", Value::of_float(core.best));
}

}  // namespace

RouteResult find_route(script::Vm& vm, ObjId controller, core::Vec3 goal,
                       std::optional<ObjId> goal_actor) {
  const std::optional<ObjId> pawn = script::arg_object(property_ref(vm, controller, "Pawn"));
  if (!pawn) return {};
  const core::Vec3 pawn_at = get_float_vector_property(vm, *pawn, "Location");
  // Only a goal actor gets this shortcut; a bare location goes through the graph even when it is
  // in plain view.
  if (goal_actor && reachable_by_trace(vm, *pawn, pawn_at, goal)) {
    set_static_array_element(vm, controller, find_static_array(vm, controller, "RouteCache"), 0,
                             Value::of_object(*goal_actor));
    return {true, *goal_actor};
  }
  const std::shared_ptr<const PathGraph> graph = build_path_graph(vm);
  if (graph->nodes.empty()) return {};
  const std::vector<Anchor> starts = find_anchor_nodes(vm, *graph, *pawn, pawn_at);
  // The goal's anchors are traced with the pawn's own height, so both ends of the route are judged
  // for the same pawn.
  const std::vector<Anchor> goals = find_anchor_nodes(vm, *graph, *pawn, goal);
  if (starts.empty() || goals.empty()) return {};
  const std::vector<float> extra = collect_node_costs(vm, graph->nodes);
  const RouteCore core = search_route(*graph, extra, starts, goals);
  // Up to here the graph search has written nothing to the controller, so a failure leaves its
  // earlier route properties as they were.
  if (!core.found) return {};
  write_route(vm, controller, *graph, core, goal_actor);

  const float radius = script::arg_float(property_ref(vm, *pawn, "CollisionRadius"));
  const ObjId first = graph->nodes[core.route[0]];
  const core::Vec3 first_at = get_float_vector_property(vm, first, "Location");
  // Skipping a first node already reached keeps the pawn from being sent back to where it stands.
  // With a radius of 34, a pawn 20 units away heads for the second node, and one exactly 34 away
  // still heads for the first. Height differences do not count, and a one-node route returns that
  // node however near it is.
  if (core.route.size() >= 2 && std::max(radius, kMinArrivalRadius) > horizontal_distance(pawn_at, first_at)) {
    return {true, graph->nodes[core.route[1]]};
  }
  return {true, first};
}

}  // namespace qv7::world
