#pragma once
// The touching bookkeeping of the running level (World::touch): which
// actors touch which, each actor's touch volume at its last update, and the
// grid of 512-unit cells that narrows down whom an actor may touch.

#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/paged_map.h"
#include "core/vec3.h"
#include "script/ids.h"
#include "world/collision/collision_world.h"
#include "world/lib/property_slot.h"

namespace qv7::world {

// The Actor property slots the touch code reads for every actor.
struct TouchNameIds {
  PropertySlot collide_actors;          // bCollideActors
  PropertySlot location;                // Location
  PropertySlot collision_radius;        // CollisionRadius
  PropertySlot collision_height;        // CollisionHeight
  PropertySlot physics;                 // Physics
  PropertySlot is_static;               // bStatic
  PropertySlot base;                    // Base
  PropertySlot block_non_zero_extent;   // bBlockNonZeroExtentTraces
};

// One actor's touch volume: a static volume's box, or its cylinder.
struct TouchShape {
  bool has_box = false;
  core::Vec3 half_extent;  // box only
  core::Vec3 centre;       // box centre, else Location
  float radius = 0;        // box: the XY half diagonal
  float height = 0;        // a half height
  bool collides = false;
};

// A touch grid cell; ordered x first, then y, so every walk of the grid
// visits cells in ascending (x, y).
struct TouchCell {
  std::int32_t x = 0;
  std::int32_t y = 0;
  auto operator<=>(const TouchCell&) const = default;
};

struct TouchState {
  std::optional<TouchNameIds> slots;  // built on first use
  // Actors outside the grid: mover-model owners and radii above 640.
  std::vector<script::ObjId> big_actors;
  // Per-actor tables in pages by ObjId: the touch pass reads them for every
  // actor every tick.
  core::PagedMap<script::ObjId, TouchShape> shapes;
  core::PagedMap<script::ObjId, TouchCell> cells;
  // Actors per cell in insertion order; a cell emptied by moves stays.
  std::map<TouchCell, std::vector<script::ObjId>> grid;
  // Each volume's box, looked up once and kept, absent answers included.
  core::PagedMap<script::ObjId, std::optional<CollisionBox>> brush_boxes;
  // Whom each actor touches, in the order the touches began.
  std::unordered_map<script::ObjId, std::vector<script::ObjId>, script::IdHash> touching;
  float max_radius = 0;  // of any actor ever put in a cell; never shrinks
  std::uint32_t depth = 0;  // touch updates inside their event phases
  bool initialised = false;
  bool pass_ran = false;
};

}  // namespace qv7::world
