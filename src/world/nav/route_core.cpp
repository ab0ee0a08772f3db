/*
 * Searches by settling nodes in cost order. The start anchors seed the heap, popped nodes relax
 * their outgoing edges, and two arrays keep each node's best known cost and the node it was
 * reached from. An improved cost is pushed again instead of being changed in place, so the heap
 * can hold outdated entries. At the end the predecessor links are walked back from the best goal
 * node and reversed into the route.
 */
#include "world/nav/route_core.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "world/nav/route_heap.h"

namespace qv7::world {

namespace {

constexpr std::uint64_t kPushesPerElement = 16;
constexpr std::size_t kNoPredecessor = std::numeric_limits<std::size_t>::max();

// A goal anchor's distance for the node, when it is one. There are at most
// four goal anchors, so a scan beats hashing.
std::optional<float> goal_distance(std::span<const Anchor> goals, std::size_t node) {
  for (const Anchor& goal : goals) {
    if (goal.node == node) return goal.distance;
  }
  return std::nullopt;
}

}  // namespace

std::uint64_t route_push_budget(const PathGraph& graph) {
  std::uint64_t elements = graph.nodes.size();
  for (const std::vector<PathEdge>& out : graph.edges) elements += out.size();
  // 3 nodes and 4 edges give 16 * 7 + 16 = 128.
  return kPushesPerElement * elements + kPushesPerElement;
}

RouteCore search_route(const PathGraph& graph, std::span<const float> extra,
                       std::span<const Anchor> starts, std::span<const Anchor> goals) {
  const std::size_t node_count = graph.nodes.size();
  std::vector<float> dist(node_count, std::numeric_limits<float>::infinity());
  std::vector<std::size_t> pred(node_count, kNoPredecessor);
  const std::uint64_t budget = route_push_budget(graph);
  std::uint64_t pushes = 0;
  RouteHeap open;
  for (const Anchor& start : starts) {
    if (dist[start.node] > start.distance && pushes < budget) {
      dist[start.node] = start.distance;
      open.push({start.node, start.distance});
      ++pushes;
    }
  }

  bool goal_found = false;
  float best = 0;
  std::size_t best_node = 0;
  bool budget_spent = false;
  while (!open.empty() && !budget_spent) {
    const HeapEntry entry = open.pop();
    const std::size_t n = entry.node;
    const float v = entry.cost;
    if (v > dist[n]) continue;  // a cheaper entry for the node came out earlier
    if (const std::optional<float> g = goal_distance(goals, n)) {
      const float total = *g + v;
      if (!goal_found || total < best) {
        best = total;
        best_node = n;
      }
      goal_found = true;
    }
    // The first goal popped need not be the best: popped at 100 with an anchor distance of 50 it
    // totals 150, while another popped at 120 with distance 10 totals 130. With no negative extra
    // costs, later entries cost at least v, so none can beat a best that is already at or below v.
    if (goal_found && best <= v) break;
    for (const PathEdge& edge : graph.edges[n]) {
      const float nc = (edge.cost + v) + extra[edge.to];
      // A blocked node's infinite extra cost fails this test even against an unvisited node's
      // infinity, so no edge enters it. It can still begin a route, as a start anchor.
      if (!(nc < dist[edge.to])) continue;
      if (pushes >= budget) {
        budget_spent = true;
        break;
      }
      dist[edge.to] = nc;
      pred[edge.to] = n;
      open.push({edge.to, nc});
      ++pushes;
    }
  }

  RouteCore answer;
  if (!goal_found) return answer;
  // Each node appears at most once on a route; a longer walk is a cycle.
  for (std::size_t at = best_node; at != kNoPredecessor; at = pred[at]) {
    if (answer.route.size() == node_count) {
      answer.route.clear();
      return answer;
    }
    answer.route.push_back(at);
  }
  std::reverse(answer.route.begin(), answer.route.end());
  answer.found = true;
  answer.best = best;
  return answer;
}

}  // namespace qv7::world
