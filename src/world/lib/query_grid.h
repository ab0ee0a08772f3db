#pragma once
// The spatial grid of the radius queries (World::query_grid). It is valid
// for the frame and the actor count it was built at: a query rebuilds it
// when either differs, so it never outlives one tick.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/fast_hash.h"
#include "script/ids.h"

namespace qv7::world {

// A grid cell: x and y.
using GridCell = std::pair<std::int32_t, std::int32_t>;

struct QueryGrid {
  std::unordered_map<GridCell, std::vector<script::ObjId>, core::FastHash> cells;
  std::uint64_t frame_count = 0;  // World::frame_count when built
  std::size_t actor_count = 0;    // length of World::actors when built
};

}  // namespace qv7::world
