#pragma once
// One 2D draw command of the frame's draw list (World::tiles).

namespace qv7::world {

// Filled with the tile draw list; empty until it lands.
struct TileCommand {};

}  // namespace qv7::world
