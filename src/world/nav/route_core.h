#pragma once
// The multi-source shortest-path search over a navigation graph, on plain
// values only (no script objects): from start anchors to goal anchors, with
// a per-node extra cost for entering each node.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "world/nav/path_graph.h"

namespace qv7::world {

struct RouteCore {
  bool found = false;
  float best = 0;                  // start distance + path cost + goal distance
  std::vector<std::size_t> route;  // node indices, start node first, goal node last
};

// Pushes one search may make, counted in 64 bits: 16 per node and edge,
// plus 16. A graph without negative extra costs pushes at most
// edges + start anchors entries and never meets it; a cycle of negative
// total cost would otherwise lower its costs and push for ever.
std::uint64_t route_push_budget(const PathGraph& graph);

// Dijkstra's search without a heuristic term. Start nodes cost their anchor
// distance (their extra cost is not added); entering a node by an edge costs
// the edge plus the node's extra cost. The search stops once the best goal
// total is not above the cost being expanded, when the heap runs empty, or
// when the push budget is spent. A predecessor chain that revisits a node
// (a negative cycle) gives not found. `extra` has one entry per node; anchor
// nodes must be graph nodes.
RouteCore search_route(const PathGraph& graph, std::span<const float> extra,
                       std::span<const Anchor> starts, std::span<const Anchor> goals);

}  // namespace qv7::world
