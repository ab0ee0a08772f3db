/*
 * Answers questions about collision, level geometry and navigation for the runner, mostly by
 * calling the world library with fixed arguments or by walking its lists. The traces build on one
 * another: trace_with_extent sets the options and calls trace_actors, while trace_line leaves the
 * actors' shapes out. The box readers gather points in a BoxBuilder; mesh models must first be
 * placed in the world, whereas the world's own primitives are used as they stand. Stored indices
 * are checked before use, so a bad one drops a point or a detail and not the whole answer.
 */
#include "run/probe_traces.h"

#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "assets/bsp_model.h"
#include "core/env.h"
#include "core/switch_text.h"
#include "core/vec3_text.h"
#include "world/anim/bone_world_matrix.h"
#include "world/anim/idle_pose.h"
#include "world/collision/actor_readings.h"
#include "world/collision/collision_trace.h"
#include "world/collision/mover_model.h"
#include "world/nav/route_search.h"
#include "world/physics/actor_trace.h"

namespace qv7::run {
namespace {

constexpr std::string_view kProbeExtentSwitch = "QV7_PROBE_EXT";
// Half sizes, so the box swept is 30 by 30 by 76 units.
constexpr Vec3 kDefaultProbeExtent{15, 15, 38};

// A node's polygon is the run of `vertex_count` entries of the model's
// vertex list that starts at the node's first index (its second stored
// field); each entry names a point by its first stored index. The surface's
// last index before its plane is the actor the surface was built from.
std::int32_t node_first_vertex_entry(const assets::BspNode& node) { return node.index_a; }
std::int32_t vertex_entry_point(const assets::BspVert& entry) { return entry.index_a; }
std::int32_t surface_actor_ref(const assets::BspSurface& surface) { return surface.index_f; }

// Turns a stored index into a pointer, or null when it is negative or past the end. The sign is
// tested first, since a negative index cast to unsigned would become a huge number. The pointer
// holds only while the list is unchanged.
template <class T>
const T* element_at(const std::vector<T>& list, std::int64_t index) {
  if (index < 0 || static_cast<std::uint64_t>(index) >= list.size()) return nullptr;
  return &list[static_cast<std::size_t>(index)];
}

// A node with first index 100 and four vertices reads entries 100 to 103. Entries or points that
// do not exist are skipped; if none is left, the box keeps the builder's inverted start values,
// which boxes_touch does not match with an ordinary box.
CollisionBox polygon_bounds(const assets::BspModel& model, const assets::BspNode& node) {
  world::BoxBuilder box;
  for (std::int64_t i = 0; i < node.vertex_count; ++i) {
    // Added in 64 bits, so a large first index cannot overflow before element_at checks it.
    const assets::BspVert* entry = element_at(model.verts, std::int64_t{node_first_vertex_entry(node)} + i);
    if (entry == nullptr) continue;
    if (const Vec3* point = element_at(model.points, vertex_entry_point(*entry))) box.add(*point);
  }
  return {box.min, box.max};
}

// The ranges must meet on all three axes, ends included: 0 to 10 touches 10 to 20. Both boxes need
// min no greater than max.
bool boxes_touch(const CollisionBox& a, Vec3 min, Vec3 max) {
  return a.min.x <= max.x && a.min.y <= max.y && a.min.z <= max.z && a.max.x >= min.x && a.max.y >= min.y &&
         a.max.z >= min.z;
}

}  // namespace

TraceHit trace_line(const CollisionWorld& world, Vec3 start, Vec3 end, Vec3 extent) {
  return world::collision_trace(world, start, end, extent, std::nullopt, false);
}

// Sets no trace options, so the caller chooses them; trace_with_extent does so for a player or
// another actor.
TraceHit trace_actors(const CollisionWorld& world, Vec3 start, Vec3 end, Vec3 extent,
                      std::optional<script::ObjId> ignore) {
  return world::collision_trace(world, start, end, extent, ignore, true);
}

TraceHit trace_with_extent(CollisionWorld& world, bool special_pawn, Vec3 start, Vec3 end, Vec3 extent,
                           std::optional<script::ObjId> ignore) {
  // The scope needs a name to live until the function returns; a temporary would end before the
  // trace ran. Leaving it sets the options to zero, so options set by a caller do not outlast this
  // call.
  const world::TraceOptionsScope options(world, world::column_options(special_pawn));
  return trace_actors(world, start, end, extent, ignore);
}

Vec3 probe_extent_from_env() {
  const std::optional<std::string> text = core::env_text(kProbeExtentSwitch);
  if (!text) return kDefaultProbeExtent;
  const std::vector<float> numbers = core::parse_f32_list_trimmed(*text, ',');
  // All or nothing: "20,20" gives the default box and not a partly changed one, while "20,20,40"
  // gives half sizes of 20, 20 and 40.
  if (numbers.size() != 3) return kDefaultProbeExtent;
  return {numbers[0], numbers[1], numbers[2]};
}

PathNetworkCounts path_network_counts(script::Vm& vm) {
  const std::shared_ptr<const world::PathGraph> graph = world::build_path_graph(vm);
  PathNetworkCounts counts{.points = graph->nodes.size()};
  // Edges are counted at the node that holds them, so a connection stored at both of its ends
  // counts as two links.
  for (const std::vector<world::PathEdge>& edges : graph->edges) counts.links += edges.size();
  return counts;
}

std::vector<std::string> bsp_polys_in_box(const CollisionWorld& world, Vec3 min, Vec3 max) {
  std::vector<std::string> lines;
  if (!world.level_model) return lines;
  const assets::BspModel& model = *world.level_model;
  for (std::size_t n = 0; n < model.nodes.size(); ++n) {
    const assets::BspNode& node = model.nodes[n];
    if (node.surface < 0 || node.vertex_count == 0) continue;
    const CollisionBox bounds = polygon_bounds(model, node);
    if (!boxes_touch(bounds, min, max)) continue;
    // These stay 0 when the surface index is past the end of the list; the node is still printed,
    // with its own plane and bounds.
    std::uint32_t flags = 0;
    std::int32_t actor = 0;
    if (const assets::BspSurface* surface = element_at(model.surfaces, node.surface)) {
      flags = surface->flags;
      actor = surface_actor_ref(*surface);
    }
    const auto f2 = [](float v) { return core::float_fixed(v, 2); };
    const auto f0 = [](float v) { return core::float_fixed(v, 0); };
    // The flags' width of ten includes the 0x, so a value of 1 prints as 0x00000001.
    lines.push_back(fmt::format("node {} flags {:#010x} actor ref {} normal ({},{},{}) bounds ({},{},{})..({},{},{})", n,
                                flags, actor, f2(node.plane.x), f2(node.plane.y), f2(node.plane.z), f0(bounds.min.x),
                                f0(bounds.min.y), f0(bounds.min.z), f0(bounds.max.x), f0(bounds.max.y),
                                f0(bounds.max.z)));
  }
  return lines;
}

std::optional<core::Mat4> bone_world_positions(script::Vm& vm, script::ObjId actor, std::string_view bone) {
  return world::bone_world_matrix(vm, actor, bone, world::actor_bone_transform(vm, actor));
}

// The pointer leads into the world's own list and must not be kept past a change to that list.
const MeshCollisionModel* find_baked_record(const CollisionWorld& world, script::ObjId actor) {
  for (const MeshCollisionModel& model : world.mesh_models) {
    if (model.owner == actor) return &model;
  }
  return nullptr;
}

CollisionBox baked_bounds(const MeshCollisionModel& model) {
  world::BoxBuilder box;
  for (const std::array<Vec3, 3>& triangle : baked_world_triangles(model)) {
    for (const Vec3& corner : triangle) box.add(corner);
  }
  return {box.min, box.max};
}

// Each corner is taken through the model's current placement on every call and nothing is stored,
// so the answer follows a mover as it moves. baked_bounds relies on this for its box.
std::vector<std::array<Vec3, 3>> baked_world_triangles(const MeshCollisionModel& model) {
  std::vector<std::array<Vec3, 3>> triangles;
  triangles.reserve(model.primitives.size());
  for (const world::CollisionPrimitive& p : model.primitives) {
    triangles.push_back({world::model_point_to_world(model, p.p0), world::model_point_to_world(model, p.p1),
                         world::model_point_to_world(model, p.p2)});
  }
  return triangles;
}

std::optional<CollisionBox> actor_baked_bounds(const CollisionWorld& world, script::ObjId actor) {
  world::BoxBuilder box;
  // Tells an actor without triangles from one with a box, since the builder alone would give its
  // inverted start box.
  bool any = false;
  for (const world::CollisionPrimitive& p : world.primitives) {
    // Both tests are needed: the shared list also holds primitives of other kinds, and the owner
    // is compared only for those that belong to actors.
    if (p.kind != world::kHitActor || p.owner != actor) continue;
    any = true;
    for (const Vec3& corner : {p.p0, p.p1, p.p2}) box.add(corner);
  }
  if (!any) return std::nullopt;
  return CollisionBox{box.min, box.max};
}

std::string box_debug_text(const std::optional<CollisionBox>& box) {
  if (!box) return "None";
  return fmt::format("Some(({}, {}))", core::vec3_debug(box->min), core::vec3_debug(box->max));
}

}  // namespace qv7::run
