/*
 * Fills the collision world that the queries read. Triangles and actor models are appended to
 * vectors, and their index serves as the id registered in the matching grid, so elements must not
 * be moved or removed while the grid refers to them. Each successful add also drops the cached
 * actor list, which is rebuilt on demand. Per-owner blocking state and baked bounds are kept in
 * separate maps, so they can change without touching the grids.
 */
#include "world/collision/collision_world.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "assets/bsp_model.h"
#include "world/collision/collision_grid.h"

namespace qv7::world {
namespace {

// Below this squared cross-product length a triangle has no usable normal.
constexpr float kMinNormalLengthSquared = 1e-8f;

// Both corner cells are inclusive: x from -10 to 70 gives columns -1 to 1, since the cell is a
// floor and not a truncation.
CellRect footprint_of_box(float min_x, float min_y, float max_x, float max_y) {
  return {collision_cell(min_x), collision_cell(min_y), collision_cell(max_x), collision_cell(max_y)};
}

}  // namespace

CollisionWorld new_collision_world(SharedBspModel level_model) {
  CollisionWorld world;
  world.level_model = std::move(level_model);
  return world;
}

std::optional<CollisionPrimitive> collision_primitive(Vec3 p0, Vec3 p1, Vec3 p2, std::uint32_t kind, ObjId owner) {
  // A corner that is not finite gives a NaN normal, which every comparison
  // (the degenerate test included) would let through.
  if (!core::vec_is_finite(p0) || !core::vec_is_finite(p1) || !core::vec_is_finite(p2)) return std::nullopt;
  // The winding sets the side the normal faces; swapping p1 and p2 turns it around.
  const Vec3 n = core::vec_cross(p1 - p0, p2 - p0);
  const float length_squared = core::vec_dot(n, n);
  if (length_squared < kMinNormalLengthSquared) return std::nullopt;
  const float length = std::sqrt(length_squared);
  return CollisionPrimitive{kind, owner, p0, p1, p2, Vec3{n.x / length, n.y / length, n.z / length}};
}

void add_collision_triangle(CollisionWorld& world, Vec3 p0, Vec3 p1, Vec3 p2, std::uint32_t kind, ObjId owner) {
  const auto primitive = collision_primitive(p0, p1, p2, kind, owner);
  if (!primitive) return;
  // Reset only once the triangle is accepted, as a rejected one leaves the world unchanged.
  world.actor_list.reset();
  const auto id = static_cast<std::uint32_t>(world.primitives.size());
  world.primitives.push_back(*primitive);
  const CellRect cells = footprint_of_box(std::min({p0.x, p1.x, p2.x}), std::min({p0.y, p1.y, p2.y}),
                                          std::max({p0.x, p1.x, p2.x}), std::max({p0.y, p1.y, p2.y}));
  register_grid_entry(world.primitive_grid, id, cells);
}

void add_actor_bsp_model(CollisionWorld& world, ObjId owner, SharedBspModel model, bool for_extent, bool for_line,
                         Vec3 box_min, Vec3 box_max) {
  if (!(for_extent || for_line) || !model || model->nodes.empty()) return;
  world.actor_list.reset();
  const auto id = static_cast<std::uint32_t>(world.bsp_models.size());
  world.bsp_models.push_back({std::move(model), owner});
  // Kept per owner, not per model: a second model of the same owner replaces the flags for both.
  world.model_use_flags[owner] = {for_extent, for_line};
  // Sweeps find the model through this box alone, so it has to enclose the model's geometry.
  register_grid_entry(world.model_grid, id, footprint_of_box(box_min.x, box_min.y, box_max.x, box_max.y));
}

// With neither use requested, or a null or empty model, the mesh keeps whatever BSP it had.
void set_model_bsp(MeshCollisionModel& mesh, SharedBspModel model, bool for_extent, bool for_line) {
  if (!(for_extent || for_line) || !model || model->nodes.empty()) return;
  mesh.bsp = std::move(model);
  mesh.bsp_for_extent = for_extent;
  mesh.bsp_for_line = for_line;
}

// Lists each owner once, in order of first appearance, triangles before models. The returned
// reference holds only until the next successful add clears the list.
const std::vector<ObjId>& collision_actor_list(CollisionWorld& world) {
  if (!world.actor_list) {
    std::vector<ObjId> owners;
    std::unordered_set<ObjId, script::IdHash> seen;
    auto take = [&](ObjId owner) {
      if (seen.insert(owner).second) owners.push_back(owner);
    };
    for (const CollisionPrimitive& p : world.primitives) {
      if (p.kind == kHitActor) take(p.owner);
    }
    for (const ActorBspModel& m : world.bsp_models) take(m.owner);
    world.actor_list = std::move(owners);
  }
  return *world.actor_list;
}

// Replaces the whole map, so an owner left out of this call loses its earlier bounds. Chosen
// owners without actor triangles get no entry.
void actor_collision_bounds(CollisionWorld& world, std::span<const ObjId> owners) {
  const std::unordered_set<ObjId, script::IdHash> chosen(owners.begin(), owners.end());
  std::unordered_map<ObjId, CollisionBox, script::IdHash> bounds;
  for (const CollisionPrimitive& p : world.primitives) {
    if (p.kind != kHitActor || !chosen.contains(p.owner)) continue;
    // Starts from a real corner; a zero box would stretch to the origin, turning x from 100 to 164
    // into 0 to 164.
    auto [it, fresh] = bounds.try_emplace(p.owner, CollisionBox{p.p0, p.p0});
    CollisionBox& box = it->second;
    for (const Vec3& c : {p.p0, p.p1, p.p2}) {
      box.min = {std::min(box.min.x, c.x), std::min(box.min.y, c.y), std::min(box.min.z, c.z)};
      box.max = {std::max(box.max.x, c.x), std::max(box.max.y, c.y), std::max(box.max.z, c.z)};
    }
  }
  world.baked_bounds = std::move(bounds);
}

void update_owner_collision(CollisionWorld& world, ObjId owner, const OwnerCollisionFlags& flags) {
  world.block_flags[owner] = {flags.block_actors, flags.block_players};
  // An owner that blocks only players stays enabled here, and traces in column 0 then pass it
  // through its block flags.
  const bool blocks = !flags.deleted && flags.collide_actors && (flags.block_actors || flags.block_players);
  if (blocks) {
    world.disabled_owners.erase(owner);
  } else {
    world.disabled_owners.insert(owner);
  }
}

}  // namespace qv7::world
