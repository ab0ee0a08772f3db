#pragma once
// The runner's own views of the collision world and the navigation graph:
// three trace wrappers, the probe box size, the graph's counts, the level
// BSP's polygons in a box, and readers of the collision the level load
// baked for actors. The set-up probes, the per-tick watches and the
// scenarios use them; none of them changes the world (the traces put the
// trace options back to zero on every way out).

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/mat4.h"
#include "core/vec3.h"
#include "script/ids.h"
#include "world/collision/collision_world.h"

namespace qv7::script {
class Vm;
}

namespace qv7::run {

using core::Vec3;
using world::CollisionBox;
using world::CollisionWorld;
using world::MeshCollisionModel;
using world::TraceHit;

// A line or box sweep that only geometry blocks: the level BSP, triangles
// (static meshes' included), actor BSP models and mover models; actor
// shapes do not.
TraceHit trace_line(const CollisionWorld& world, Vec3 start, Vec3 end, Vec3 extent);

// The same with the actors' own shapes, passing through `ignore`'s.
TraceHit trace_actors(const CollisionWorld& world, Vec3 start, Vec3 end, Vec3 extent,
                      std::optional<script::ObjId> ignore);

// trace_actors run as a player's move (`special_pawn`: the shapes that block
// players count) or as any other actor's (those that block actors count).
TraceHit trace_with_extent(CollisionWorld& world, bool special_pawn, Vec3 start, Vec3 end, Vec3 extent,
                           std::optional<script::ObjId> ignore);

// The half size of the box the probe switches sweep: QV7_PROBE_EXT when it
// holds exactly three numbers (pieces trimmed), else (15, 15, 38). Read on
// every call.
Vec3 probe_extent_from_env();

struct PathNetworkCounts {
  std::size_t points = 0;  // navigation points
  std::size_t links = 0;   // edges of all of them together
};
// The level's navigation graph, built on first use.
PathNetworkCounts path_network_counts(script::Vm& vm);

// One line per node of the level BSP, in node order, whose polygon touches
// the box [min, max] (touching counts): "node {} flags {:#010x} actor ref
// {} normal (...) bounds (...)..(...)". Nodes without a surface or without
// vertices are left out; none at all without a level model.
std::vector<std::string> bsp_polys_in_box(const CollisionWorld& world, Vec3 min, Vec3 max);

// The world matrix of the actor's bone of that name (found ignoring letter
// case) in its current pose, placed by the actor's transform (Location,
// Rotation, DrawScale and DrawScale3D); none when the actor has no pose or
// no such bone. The bone's world position is the matrix's translation.
std::optional<core::Mat4> bone_world_positions(script::Vm& vm, script::ObjId actor, std::string_view bone);

// The first mesh collision model (a mover's) that the actor owns, or null.
const MeshCollisionModel* find_baked_record(const CollisionWorld& world, script::ObjId actor);

// The world box of the model's triangles as it is placed now; a model
// without triangles gives min +FLT_MAX and max -FLT_MAX on every axis.
CollisionBox baked_bounds(const MeshCollisionModel& model);

// The model's triangles as placed now, corner by corner, in list order.
std::vector<std::array<Vec3, 3>> baked_world_triangles(const MeshCollisionModel& model);

// The box around the actor-owned triangles of the actor; none when it owns
// none.
std::optional<CollisionBox> actor_baked_bounds(const CollisionWorld& world, script::ObjId actor);

// Texts the probes and watches share.
// "None", or "Some((Vec3(min), Vec3(max)))" in the debug forms.
std::string box_debug_text(const std::optional<CollisionBox>& box);

}  // namespace qv7::run
