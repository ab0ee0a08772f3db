#pragma once
// The level's navigation graph, built once per level from its navigation
// points and their reach specs, and shared by handle (World::nav_graph).

#include <cstddef>
#include <vector>

#include "core/vec3.h"
#include "script/ids.h"

namespace qv7::world {

struct PathEdge {
  std::size_t to = 0;  // node index
  float cost = 0;
};

struct PathGraph {
  std::vector<script::ObjId> nodes;          // a node's index is its place here
  std::vector<core::Vec3> locations;         // each node's Location when the graph was built
  std::vector<std::vector<PathEdge>> edges;  // each node's outgoing edges, in PathList order
};

// A graph node near a location, with its straight-line distance from it.
struct Anchor {
  std::size_t node = 0;
  float distance = 0;
};

}  // namespace qv7::world
