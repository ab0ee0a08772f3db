#pragma once
// The spatial grid of the radius queries (World::query_grid). It is valid
// for the frame and the actor count it was built at: a query rebuilds it
// when either differs, so it never outlives one tick.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "script/ids.h"
#include "world/collision/collision_world.h"

namespace qv7::world {

// Cells are the collision grid's (GridCell: x and y), 1024 units a side.
struct QueryGrid {
  std::unordered_map<GridCell, std::vector<script::ObjId>, GridCellHash> cells;
  // The smallest rectangle holding every occupied cell (empty without any),
  // which bounds the cells a query ever needs to look at.
  CellRect occupied;
  std::uint64_t frame_count = 0;  // World::frame_count when built
  std::size_t actor_count = 0;    // length of World::actors when built
};

}  // namespace qv7::world
