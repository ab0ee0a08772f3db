#pragma once
// Static meshes as collision geometry: where their vertices go under scale
// and placement, which index list becomes triangles, the mesh's two
// simple-collision flags, its collision BSP moved into another frame, and the
// values the collision statistics print. Pure: each reads decoded data and
// returns new values.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "assets/bsp_model.h"
#include "assets/static_mesh.h"
#include "core/mat4.h"
#include "core/vec3.h"
#include "package/set.h"
#include "world/collision/actor_readings.h"

namespace qv7::world {

// Every vertex position scaled: p * scale * draw_scale, component by component.
std::vector<core::Vec3> mesh_local_positions(const assets::StaticMeshData& mesh, core::Vec3 scale, float draw_scale);

// The scaled positions placed: location + s.x*R0 + s.y*R1 + s.z*R2.
std::vector<core::Vec3> mesh_world_positions(const assets::StaticMeshData& mesh, core::Vec3 location,
                                             const core::Mat3& rows, core::Vec3 scale, float draw_scale);

// The corner a vertex index names; (0, 0, 0) for one past the positions.
core::Vec3 position_or_origin(std::span<const core::Vec3> positions, std::size_t index);

// The collision triangles over `positions`, or, when the mesh has none, its
// render index triples (one or two trailing indices ignored). Degenerate
// triangles stay: the collision world drops them.
std::vector<Triangle> static_mesh_triangles(const assets::StaticMeshData& mesh, std::span<const core::Vec3> positions);

struct SimpleCollision {
  bool box = true;    // UseSimpleBoxCollision
  bool line = false;  // UseSimpleLineCollision
};

// The two flags from the mesh export's Bool tags (names compared ignoring
// ASCII case, the last tag wins); the defaults when the export does not
// decode. `export_index` must be below the export count.
SimpleCollision static_mesh_simple_collision(package::PackageSet& set, const package::Package& package,
                                             std::size_t export_index);

// Moves the model's node planes into the frame where a local point p lands
// at p.x*L0 + p.y*L1 + p.z*L2 + T. None when the rows' determinant is below
// 1e-9 in size; a plane whose moved normal is shorter than 1e-9 stays.
std::optional<assets::BspModel> transform_model_planes(assets::BspModel model, core::Vec3 translation,
                                                       const core::Mat3& rows);

// The node count of the mesh's collision model, when it resolves to a Model.
std::optional<std::size_t> collision_model_node_count(package::PackageSet& set,
                                                      const package::SharedPackage& package,
                                                      const assets::StaticMeshData& mesh);

// Nodes whose plane normal has 0.05 < |n.z| < 0.95.
std::size_t slanted_plane_count(const assets::BspModel& model);

// "boxes {} spheres {} cylinders {} convexes {}" of the mesh's KMeshProps,
// or "none".
std::string kmesh_summary(package::PackageSet& set, const package::SharedPackage& package,
                          const assets::StaticMeshData& mesh);

}  // namespace qv7::world
