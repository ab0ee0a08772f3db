/*
 * Turns decoded static meshes into collision input and computes the figures the statistics print.
 * Vertices are scaled first and placed second; the triangle builder then only picks corners from
 * the finished position list, so the same code serves local and world positions. The collision BSP
 * takes another path: its planes are carried through the inverse of the scaled rotation, since
 * normals do not transform like points. Nothing here keeps state between calls.
 */
#include "world/collision/mesh_geometry.h"

#include <cmath>

#include "assets/convex_volume.h"
#include "core/text.h"
#include "package/object.h"
#include "world/lib/export_object.h"

namespace qv7::world {
namespace {

// Below this a matrix counts as singular and a plane normal as vanished.
constexpr double kPlaneEpsilon = 1e-9;
// A plane is slanted when its normal's Z lies strictly between these.
constexpr float kSlantLow = 0.05f;
constexpr float kSlantHigh = 0.95f;

// With p = (1, 2, 3), scale (2, 1, 1) and draw scale 0.5 the result is (1, 1, 1.5).
core::Vec3 scaled_mesh_position(core::Vec3 p, core::Vec3 scale, float draw_scale) {
  return {p.x * scale.x * draw_scale, p.y * scale.y * draw_scale, p.z * scale.z * draw_scale};
}

}  // namespace

std::vector<core::Vec3> mesh_local_positions(const assets::StaticMeshData& mesh, core::Vec3 scale, float draw_scale) {
  std::vector<core::Vec3> out;
  out.reserve(mesh.vertices.size());
  for (const assets::StaticMeshVertex& v : mesh.vertices) out.push_back(scaled_mesh_position(v.position, scale, draw_scale));
  return out;
}

std::vector<core::Vec3> mesh_world_positions(const assets::StaticMeshData& mesh, core::Vec3 location,
                                             const core::Mat3& rows, core::Vec3 scale, float draw_scale) {
  std::vector<core::Vec3> out = mesh_local_positions(mesh, scale, draw_scale);
  // The order matters: scaling acts along the mesh's own axes, so under a non-uniform scale
  // rotating first would stretch the mesh along the wrong directions.
  for (core::Vec3& p : out) p = place_point(location, rows, p);
  return out;
}

// Indices come from the mesh data and are checked here, so callers may pass any value without
// reading past the list.
core::Vec3 position_or_origin(std::span<const core::Vec3> positions, std::size_t index) {
  return index < positions.size() ? positions[index] : core::Vec3{};
}

std::vector<Triangle> static_mesh_triangles(const assets::StaticMeshData& mesh,
                                            std::span<const core::Vec3> positions) {
  std::vector<Triangle> out;
  // One collision triangle is enough to leave the render indices unused; the two lists are never
  // mixed.
  if (!mesh.collision_triangles.empty()) {
    out.reserve(mesh.collision_triangles.size());
    for (const assets::CollisionTriangle& t : mesh.collision_triangles) {
      out.push_back({position_or_origin(positions, t.vertex_a), position_or_origin(positions, t.vertex_b),
                     position_or_origin(positions, t.vertex_c)});
    }
    return out;
  }
  const std::size_t count = mesh.indices.size() / 3;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back({position_or_origin(positions, mesh.indices[3 * i]),
                   position_or_origin(positions, mesh.indices[3 * i + 1]),
                   position_or_origin(positions, mesh.indices[3 * i + 2])});
  }
  return out;
}

// Starts from the defaults, box on and line off, so a mesh without either tag still asks for
// simple box collision. Each matching tag overwrites its flag, and an explicit false turns the box
// flag off.
SimpleCollision static_mesh_simple_collision(package::PackageSet& set, const package::Package& package,
                                             std::size_t export_index) {
  SimpleCollision flags;
  const package::ClassChain chain = package::class_of_export(set, package, export_index);
  const package::PResult<package::DecodedExport> decoded = package::decode_export(package, export_index, *chain);
  if (!decoded.ok()) return flags;
  for (const package::Tag& tag : decoded->properties) {
    if (tag.ty != package::TagType::Bool) continue;
    const std::string_view name = package::name_text(package, tag.name);
    if (core::ascii_iequals(name, "UseSimpleBoxCollision")) flags.box = tag.bool_value;
    if (core::ascii_iequals(name, "UseSimpleLineCollision")) flags.line = tag.bool_value;
  }
  return flags;
}

// A plane holds the points with n.p = w. Since p lands at p*M + T, the same points satisfy
// (inverse(M) n).q = w + (inverse(M) n).T in the new frame, and dividing by the normal's length
// makes it a unit plane again. Example: rows of twice the identity, T = (10, 0, 0) and the plane x
// = 4 give a moved normal (0.5, 0, 0) and w = 4 + 5 = 9, so after division the plane is x = 18,
// just where x = 4 lands.
std::optional<assets::BspModel> transform_model_planes(assets::BspModel model, core::Vec3 translation,
                                                       const core::Mat3& rows) {
  const core::Mat3& m = rows;
  // Cofactors of M; the adjugate is their transpose.
  core::Mat3 cof{};
  cof[0][0] = m[1][1] * m[2][2] - m[1][2] * m[2][1];
  cof[0][1] = m[1][2] * m[2][0] - m[1][0] * m[2][2];
  cof[0][2] = m[1][0] * m[2][1] - m[1][1] * m[2][0];
  cof[1][0] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
  cof[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
  cof[1][2] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
  cof[2][0] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
  cof[2][1] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
  cof[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];
  // Expansion along the first row reuses the cofactors. The determinant shrinks with the cube of a
  // uniform scale: 0.0005 gives 1.25e-10, and such a model is refused.
  const float d = m[0][0] * cof[0][0] + m[0][1] * cof[0][1] + m[0][2] * cof[0][2];
  // A NaN determinant fails this test too.
  if (!(std::fabs(d) >= kPlaneEpsilon)) return std::nullopt;
  core::Mat3 inverse{};
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) inverse[i][j] = cof[j][i] / d;
  }
  // Only the planes are rewritten; the rest of each node keeps its values. The length is positive,
  // so the front side of a plane stays its front side even when the rows mirror.
  for (assets::BspNode& node : model.nodes) {
    const core::Vec3 n{node.plane.x, node.plane.y, node.plane.z};
    const core::Vec3 moved{inverse[0][0] * n.x + inverse[0][1] * n.y + inverse[0][2] * n.z,
                           inverse[1][0] * n.x + inverse[1][1] * n.y + inverse[1][2] * n.z,
                           inverse[2][0] * n.x + inverse[2][1] * n.y + inverse[2][2] * n.z};
    const float w = node.plane.w + core::vec_dot(moved, translation);
    const float length = core::vec_length(moved);
    // Written as a negated test so that a NaN length also skips the node, before anything in it
    // has been changed.
    if (!(length >= kPlaneEpsilon)) continue;
    node.plane = {moved.x / length, moved.y / length, moved.z / length, w / length};
  }
  return model;
}

// An empty result means the reference gave no BSP model, which differs from a model that resolves
// but has zero nodes.
std::optional<std::size_t> collision_model_node_count(package::PackageSet& set, const package::SharedPackage& package,
                                                      const assets::StaticMeshData& mesh) {
  const std::optional<ExportNative> model = read_package_ref(set, package, mesh.collision_model);
  if (!model) return std::nullopt;
  const assets::BspModel* bsp = assets::native_as<assets::BspModel>(model->data);
  if (!bsp) return std::nullopt;
  return bsp->nodes.size();
}

std::size_t slanted_plane_count(const assets::BspModel& model) {
  std::size_t count = 0;
  for (const assets::BspNode& node : model.nodes) {
    // The absolute value treats floors and ceilings alike. A 45 degree ramp (z about 0.71) counts,
    // while an upright wall (0) and a level floor (1) do not.
    const float z = std::fabs(node.plane.z);
    if (z > kSlantLow && z < kSlantHigh) ++count;
  }
  return count;
}

// A failed lookup and an object of another type both end as "none", so the caller can print the
// result without a check.
std::string kmesh_summary(package::PackageSet& set, const package::SharedPackage& package,
                          const assets::StaticMeshData& mesh) {
  const std::optional<ExportNative> props = read_package_ref(set, package, mesh.physics_props);
  const assets::KMeshPropsData* kmesh = props ? assets::native_as<assets::KMeshPropsData>(props->data) : nullptr;
  return kmesh ? assets::describe_shape_counts(*kmesh) : std::string("none");
}

}  // namespace qv7::world
