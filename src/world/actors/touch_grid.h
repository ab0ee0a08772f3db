#pragma once
// Building and querying the touch state: per actor its touch volume and its
// place in the 512-unit grid (or among the few big actors kept beside it).
// All of these need an attached World.

#include <cstdint>
#include <vector>

#include "core/vec3.h"
#include "script/ids.h"
#include "world/actors/slot_reader.h"
#include "world/actors/touch_state.h"

namespace qv7::script {
class Vm;
struct ScriptObject;
}

namespace qv7::world {

inline constexpr float kTouchCellSize = 512.0f;
// Radii above this keep an actor out of the grid.
inline constexpr float kTouchBigRadius = 640.0f;

// The cell of a coordinate: floor(v / 512), saturated to the i32 range; NaN
// gives 0.
std::int32_t touch_cell(float v);

// The World's slots, looked up on first use.
TouchNameIds touch_slots(script::Vm& vm);

// The actor's touch volume now: its static volume box when it has one (looked
// up once per actor and kept), else its Location, CollisionRadius and
// CollisionHeight.
TouchShape touch_shape(script::Vm& vm, script::ObjId actor, const TouchNameIds& slots);

// The two halves of touch_shape, for the touch pass. touch_box is the
// actor's volume box, looked up the first time and kept (an absent answer
// too); finding it may make objects live. touch_shape_of builds the volume
// from that box and the object's own values, and runs no script code.
const std::optional<CollisionBox>& touch_box(script::Vm& vm, script::ObjId actor);
TouchShape touch_shape_of(const script::ScriptObject& object, const std::optional<CollisionBox>& box,
                          const TouchNameIds& slots);

// Whether two volumes are the same, field by field (so a NaN field is never
// the same).
bool same_touch_shape(const TouchShape& a, const TouchShape& b);
// same_touch_shape(stored, touch_shape_of(object, box, slots)), without
// building the volume of an actor without a box: the touch pass asks it of
// every actor every tick, inline.
bool box_shape_unchanged(const TouchShape& stored, const script::ScriptObject& object,
                         const std::optional<CollisionBox>& box, const TouchNameIds& slots);
inline bool touch_shape_unchanged(const TouchShape& stored, const script::ScriptObject& object,
                                  const std::optional<CollisionBox>& box, const TouchNameIds& slots) {
  if (box) return box_shape_unchanged(stored, object, box, slots);
  // The cheap reads first; the half extent is a box's only.
  if (stored.has_box) return false;
  const SlotReader read(object);
  if (script::arg_bool(read[slots.collide_actors]) != stored.collides) return false;
  if (!(script::arg_float(read[slots.collision_radius]) == stored.radius &&
        script::arg_float(read[slots.collision_height]) == stored.height)) {
    return false;
  }
  const core::Vec3 centre = read.vector(slots.location);
  return centre.x == stored.centre.x && centre.y == stored.centre.y && centre.z == stored.centre.z;
}

// Puts the actor in the cell of its centre, among the big actors, or
// nowhere (not colliding, or no size).
void touch_grid_update(TouchState& touch, script::ObjId actor, const TouchShape& shape,
                       bool owns_model);

// Places every live actor once, sending no events.
void init_touch_state(script::Vm& vm);

// The big actors, then the actors of every occupied cell that the XY box of
// the segment, widened by extra plus the largest gridded radius, covers, by
// cell in ascending (x, y). It may hold the caller and destroyed actors.
std::vector<script::ObjId> touch_grid_query(script::Vm& vm, core::Vec3 start, core::Vec3 end,
                                            float extra);

// The first mover collision model the actor owns, or null.
const MeshCollisionModel* owned_mesh_model(const CollisionWorld& collision, script::ObjId actor);

// An inclusive range of touch cells.
struct TouchCellRange {
  std::int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};
// The range of [lo - reach, hi + reach] on both axes.
TouchCellRange touch_cell_range(core::Vec3 lo, core::Vec3 hi, float reach);
// Appends the actors of the occupied cells in the range, by cell in
// ascending (x, y), skipping `skip`. Walks the cells of the range or the
// occupied cells, whichever are fewer, so a huge range costs no more than
// the grid.
void gather_touch_cells(const TouchState& touch, const TouchCellRange& range,
                        std::optional<script::ObjId> skip, std::vector<script::ObjId>& out);

}  // namespace qv7::world
