#pragma once
// The level's navigation graph, built once per level and shared by handle
// (World::nav_graph).

namespace qv7::world {

// Filled with the navigation code; empty until it lands.
struct PathGraph {};

}  // namespace qv7::world
