/*
 * Finds the actors that may lie near a movement without looking at the whole level. Each colliding
 * actor is filed by its centre in a grid of 512-unit x/y cells, or in one list of big actors that
 * every query returns. touch_shape builds an actor's shape from its properties or its cached brush
 * box, touch_grid_update files it, and touch_grid_query gathers the cells around a path. Since an
 * actor sits in one cell however far it extends, queries widen their range by max_radius, which
 * must cover every actor in the grid.
 */
#include "world/actors/touch_grid.h"

#include <algorithm>
#include <cmath>

#include "core/numeric.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/actors/slot_reader.h"
#include "world/collision/brush_geometry.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {

using script::ObjId;

namespace {

// 1/512, exactly.
constexpr float kInverseTouchCell = 0.001953125f;

void erase_all(std::vector<ObjId>& list, ObjId actor) { std::erase(list, actor); }

}  // namespace

// Floors rather than truncates, so the cells on both sides of zero stay apart: 1023 gives 1, 1024
// gives 2, and -1 gives -1 instead of sharing cell 0. Results too large for the integer are
// clamped by the saturating conversion.
std::int32_t touch_cell(float v) {
  return core::float_to_int_saturating(std::floor(v * kInverseTouchCell));
}

TouchNameIds touch_slots(script::Vm& vm) {
  if (const auto& slots = world_of(vm).touch.slots) return *slots;
  TouchNameIds ids;
  ids.collide_actors = actor_property_slot(vm, "bCollideActors");
  ids.location = actor_property_slot(vm, "Location");
  ids.collision_radius = actor_property_slot(vm, "CollisionRadius");
  ids.collision_height = actor_property_slot(vm, "CollisionHeight");
  ids.physics = actor_property_slot(vm, "Physics");
  ids.is_static = actor_property_slot(vm, "bStatic");
  ids.base = actor_property_slot(vm, "Base");
  ids.block_non_zero_extent = actor_property_slot(vm, "bBlockNonZeroExtentTraces");
  world_of(vm).touch.slots = ids;
  return ids;
}

// An actor without bounds is cached too, as an empty optional, so volume_bounds is not asked again
// while the entry stands. The result refers to the cache entry itself.
const std::optional<CollisionBox>& touch_box(script::Vm& vm, ObjId actor) {
  if (const std::optional<CollisionBox>* cached = world_of(vm).touch.brush_boxes.find(actor)) {
    return *cached;
  }
  std::optional<CollisionBox> box = volume_bounds(vm, actor);
  return world_of(vm).touch.brush_boxes[actor] = box;
}

// A box replaces Location and the collision sizes altogether. For a box from (0, 0, 0) to (6, 8,
// 10) the half extent and centre are both (3, 4, 5), the radius is sqrt(9 + 16) = 5, which reaches
// the corners in x and y, and the height is 5, half the full one.
TouchShape touch_shape_of(const script::ScriptObject& object, const std::optional<CollisionBox>& box,
                          const TouchNameIds& slots) {
  const SlotReader read(object);
  TouchShape shape;
  shape.collides = script::arg_bool(read[slots.collide_actors]);
  if (box) {
    shape.has_box = true;
    shape.half_extent = (box->max - box->min) * 0.5f;
    shape.centre = (box->min + box->max) * 0.5f;
    shape.radius = std::sqrt(shape.half_extent.x * shape.half_extent.x +
                             shape.half_extent.y * shape.half_extent.y);
    shape.height = shape.half_extent.z;
  } else {
    shape.centre = read.vector(slots.location);
    shape.radius = script::arg_float(read[slots.collision_radius]);
    shape.height = script::arg_float(read[slots.collision_height]);
  }
  return shape;
}

// Compares exactly, without a tolerance. A NaN in a compared number makes a shape differ even from
// itself, so such a shape counts as changed each time.
bool same_touch_shape(const TouchShape& a, const TouchShape& b) {
  if (a.collides != b.collides || a.has_box != b.has_box) return false;
  if (!(a.centre.x == b.centre.x && a.centre.y == b.centre.y && a.centre.z == b.centre.z)) return false;
  if (!(a.radius == b.radius && a.height == b.height)) return false;
  if (!a.has_box) return true;
  return a.half_extent.x == b.half_extent.x && a.half_extent.y == b.half_extent.y &&
         a.half_extent.z == b.half_extent.z;
}

bool box_shape_unchanged(const TouchShape& stored, const script::ScriptObject& object,
                         const std::optional<CollisionBox>& box, const TouchNameIds& slots) {
  return same_touch_shape(stored, touch_shape_of(object, box, slots));
}

TouchShape touch_shape(script::Vm& vm, ObjId actor, const TouchNameIds& slots) {
  // The box first: finding it may make objects live, which may move records.
  const std::optional<CollisionBox>& box = touch_box(vm, actor);
  return touch_shape_of(vm.db.objects.at(actor), box, slots);
}

// Files the actor anew under its current shape and leaves it in at most one place: a grid cell,
// the big list or neither. A shape that does not collide, or has neither a positive radius nor a
// positive height, is taken out. Model owners and wide shapes go to the big list, which keeps
// their radius out of max_radius and so keeps query ranges small.
void touch_grid_update(TouchState& touch, ObjId actor, const TouchShape& shape, bool owns_model) {
  enum class Placement { None, Big, Grid };
  Placement placement = Placement::None;
  const TouchCell target{touch_cell(shape.centre.x), touch_cell(shape.centre.y)};
  // A NaN radius compares false everywhere and so never raises max_radius.
  auto raise_max_radius = [&] {
    if (shape.radius > touch.max_radius) touch.max_radius = shape.radius;
  };
  if (shape.collides && (shape.radius > 0.0f || shape.height > 0.0f)) {
    if (owns_model || shape.radius > kTouchBigRadius) {
      placement = Placement::Big;
    } else {
      placement = Placement::Grid;
      raise_max_radius();
    }
  }

  if (const TouchCell* placed = touch.cells.find(actor)) {
    // A move within the cell needs no refiling. The radius was already raised above, so an actor
    // that grew in place is still found.
    if (placement == Placement::Grid && *placed == target) return;
    // The cell's list may end up empty but stays in the grid as an entry.
    if (const auto cell = touch.grid.find(*placed); cell != touch.grid.end()) {
      erase_all(cell->second, actor);
    }
    touch.cells.erase(actor);
  }
  erase_all(touch.big_actors, actor);

  switch (placement) {
    case Placement::None: return;
    case Placement::Big: touch.big_actors.push_back(actor); return;
    case Placement::Grid:
      touch.grid[target].push_back(actor);
      touch.cells[actor] = target;
      raise_max_radius();
      return;
  }
}

const MeshCollisionModel* owned_mesh_model(const CollisionWorld& collision, ObjId actor) {
  for (const MeshCollisionModel& model : collision.mesh_models) {
    if (model.owner == actor) return &model;
  }
  return nullptr;
}

void init_touch_state(script::Vm& vm) {
  const TouchNameIds slots = touch_slots(vm);
  // A copy, because building a shape may make objects live, and the loop must not depend on the
  // World's list staying put.
  const std::vector<ObjId> actors = world_of(vm).actors;
  for (const ObjId actor : actors) {
    if (vm.db.objects.at(actor).destroyed) continue;
    const TouchShape shape = touch_shape(vm, actor, slots);
    World& world = world_of(vm);
    touch_grid_update(world.touch, actor, shape, owned_mesh_model(world.collision, actor) != nullptr);
    world.touch.shapes[actor] = shape;
  }
  world_of(vm).touch.initialised = true;
}

TouchCellRange touch_cell_range(core::Vec3 lo, core::Vec3 hi, float reach) {
  return {touch_cell(lo.x - reach), touch_cell(lo.y - reach), touch_cell(hi.x + reach),
          touch_cell(hi.y + reach)};
}

// Appends the actors filed in the range by whichever way takes fewer steps: walking the occupied
// cells or looking up each cell of the range. Either way the order is by x, then y, then filing
// order. An empty skip leaves nobody out.
void gather_touch_cells(const TouchState& touch, const TouchCellRange& range,
                        std::optional<ObjId> skip, std::vector<ObjId>& out) {
  if (range.x1 < range.x0 || range.y1 < range.y0 || touch.grid.empty()) return;
  auto append = [&](const std::vector<ObjId>& list) {
    for (const ObjId actor : list) {
      if (actor != skip) out.push_back(actor);
    }
  };
  // Widened before subtracting, because a range over all 32-bit cells is 2^32 wide. The test above
  // makes both sizes at least 1, so the division below is sound. For a range of 4 by 3 cells, 11
  // entries give 11 / 4 = 2, less than 3, and the entries are walked; 12 give 3, and the cells are
  // looked up.
  const auto width = static_cast<std::uint64_t>(std::int64_t{range.x1} - range.x0 + 1);
  const auto height = static_cast<std::uint64_t>(std::int64_t{range.y1} - range.y0 + 1);
  // entries < width * height, without forming a product that may not fit.
  if (touch.grid.size() / width < height) {
    // The occupied cells, already in (x, y) order; a lower bound skips the
    // columns left of the range.
    for (auto it = touch.grid.lower_bound({range.x0, range.y0});
         it != touch.grid.end() && it->first.x <= range.x1; ++it) {
      // Between the first and last column the walk also passes rows outside the range, hence the
      // test on y.
      if (it->first.y >= range.y0 && it->first.y <= range.y1) append(it->second);
    }
    return;
  }
  // 64-bit counters: a range reaching the i32 maximum ends there.
  for (std::int64_t x = range.x0; x <= range.x1; ++x) {
    for (std::int64_t y = range.y0; y <= range.y1; ++y) {
      const auto cell = touch.grid.find({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
      if (cell != touch.grid.end()) append(cell->second);
    }
  }
}

// Answers candidates only: the range is the x/y box around the whole path, and neither z nor the
// actors' shapes are compared. Big actors come first, wherever they are.
std::vector<ObjId> touch_grid_query(script::Vm& vm, core::Vec3 start, core::Vec3 end, float extra) {
  if (!world_of(vm).touch.initialised) init_touch_state(vm);
  const TouchState& touch = world_of(vm).touch;
  // An actor's centre can lie its own radius beyond the path and still touch it. With extra 20 and
  // max_radius 100, a path at x = 500 covers 380 to 620, so cells 0 and 1.
  const float reach = extra + touch.max_radius;
  const core::Vec3 lo{std::min(start.x, end.x), std::min(start.y, end.y), 0};
  const core::Vec3 hi{std::max(start.x, end.x), std::max(start.y, end.y), 0};
  std::vector<ObjId> found = touch.big_actors;
  gather_touch_cells(touch, touch_cell_range(lo, hi, reach), std::nullopt, found);
  return found;
}

}  // namespace qv7::world
