#pragma once
// Route finding for script-controlled pawns: the level's navigation graph,
// entry nodes near a location, per-node extra costs, and the search that
// writes a controller's RouteCache, RouteGoal and RouteDist.

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/vec3.h"
#include "script/ids.h"
#include "world/nav/path_graph.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

struct RouteResult {
  bool found = false;
  script::ObjId target{};  // what the pawn should move toward next, when found
};

// Nodes farther than this from a location never anchor it.
inline constexpr float kAnchorRange = 1500.0f;
inline constexpr std::size_t kMaxAnchors = 4;
// RouteCache holds this many route nodes at most.
inline constexpr std::size_t kRouteCacheSize = 16;

// The level's graph: built from the World's navigation points on first use
// and kept for the rest of the level.
std::shared_ptr<const PathGraph> build_path_graph(script::Vm& vm);

// Whether a line 24 units above `from` to 24 above `to` (or, failing that,
// at half the pawn's CollisionHeight, at least 12) crosses no level
// geometry; actor shapes never block it.
bool reachable_by_trace(script::Vm& vm, script::ObjId pawn, core::Vec3 from, core::Vec3 to);

// Up to four nodes strictly within kAnchorRange of `location` that the pawn
// reaches by trace, nearest first (equal distances in node order). Only as
// many candidates are traced as it takes to find four.
std::vector<Anchor> find_anchor_nodes(script::Vm& vm, const PathGraph& graph, script::ObjId pawn,
                                      core::Vec3 location);

// Each node's cost of being entered: +infinity when bBlocked, else its
// integer cost plus ExtraCost (wrapping in 32 bits).
std::vector<float> collect_node_costs(script::Vm& vm, std::span<const script::ObjId> nodes);

// The route from the controller's pawn toward `goal` (the goal actor's
// location when `goal_actor` is given). On success the controller's route
// properties are written; a goal actor in plain view is answered directly,
// writing only RouteCache element 0.
RouteResult find_route(script::Vm& vm, script::ObjId controller, core::Vec3 goal,
                       std::optional<script::ObjId> goal_actor);

}  // namespace qv7::world
