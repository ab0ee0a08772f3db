#pragma once
// The one trace query behind movement, floors, sight and the script traces:
// a vertical cylinder (or a line) swept through the collision world,
// answering the strictly earliest blocking contact.

#include <cstdint>
#include <optional>

#include "world/collision/collision_world.h"

namespace qv7::world {

// Sweeps start -> end with `extent` (all zero: a line) through, in order,
// the level BSP, the triangles and the actor BSP models of the grid cells
// along the path, the mover models and (with trace_shapes) the actor shapes,
// under the world's trace_options. `ignore` names an actor whose own
// geometry does not block. Kind nothing when nothing blocks.
TraceHit collision_trace(const CollisionWorld& world, Vec3 start, Vec3 end, Vec3 extent, std::optional<ObjId> ignore,
                         bool trace_shapes);

// The option bytes a flags word selects: column = the low byte, skip_actors
// unless bit 8 is set, skip_world unless bit 16 is set.
TraceOptions trace_options_from_flags(std::uint32_t flags);

// A flags word for the actor sweep: bit 8 to trace actors, bit 16 to trace
// the world.
inline constexpr std::uint32_t kTraceFlagActors = 0x100;
inline constexpr std::uint32_t kTraceFlagWorld = 0x10000;

// Sets the world's trace_options for the life of the guard and clears them
// on every way out.
class TraceOptionsScope {
 public:
  TraceOptionsScope(CollisionWorld& world, TraceOptions options) : world_(world) { world_.trace_options = options; }
  ~TraceOptionsScope() { world_.trace_options = {}; }
  TraceOptionsScope(const TraceOptionsScope&) = delete;
  TraceOptionsScope& operator=(const TraceOptionsScope&) = delete;

 private:
  CollisionWorld& world_;
};

// collision_trace with shapes, under the options of `flags`, which are
// cleared again afterwards.
TraceHit collision_trace_with_flags(CollisionWorld& world, std::uint32_t flags, Vec3 start, Vec3 end, Vec3 extent,
                                    std::optional<ObjId> ignore);

}  // namespace qv7::world
