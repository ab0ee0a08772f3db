/*
 * Builds the collision model of a mover in its own scaled frame and places it in the world.
 * Triangles come from the static mesh, or from the brush when there is no mesh, and become
 * primitives with a radius about the local origin. A mesh may also bring a BSP scaled to the same
 * frame. Placing comes last because the world box is computed from the finished primitives. A
 * later move needs only a new placement, as the primitives stay local.
 */
#include "world/collision/mover_model.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "core/env.h"
#include "core/float_text.h"
#include "core/text.h"
#include "core/vec3_text.h"
#include "script/objects.h"
#include "script/vm.h"
#include "world/collision/brush_geometry.h"
#include "world/collision/mesh_geometry.h"
#include "world/lib/export_object.h"
#include "world/lib/name_match.h"
#include "world/lib/placement.h"

namespace qv7::world {
namespace {

// A mesh of this name gets a low wall along its -y side that its own
// triangles lack (in the mesh's frame, before scale).
constexpr std::string_view kBlockMeshSuffix = ".cr_block_sm";
// The two triangles share the diagonal from (0, -120, 8) to (0, -9, 0) and together fill a
// rectangle in the plane x = 0, with y from -120 to -9 and z from 0 to 8.
constexpr std::array<Triangle, 2> kBlockMeshWall = {{
    {core::Vec3{0, -9, 8}, core::Vec3{0, -120, 8}, core::Vec3{0, -9, 0}},
    {core::Vec3{0, -120, 8}, core::Vec3{0, -120, 0}, core::Vec3{0, -9, 0}},
}};

const char* mover_flag_text(bool value) { return value ? "true" : "false"; }

std::string mover_node_count_text(std::optional<std::size_t> count) {
  return count ? fmt::format("Some({})", *count) : std::string("None");
}

// The positions arrive already scaled; the two scale arguments are only printed, not applied
// again.
void list_mover_mesh(const std::string& mesh_name, const assets::StaticMeshData& mesh,
                     std::span<const core::Vec3> positions, core::Vec3 scale, float draw_scale) {
  std::string out = fmt::format("mover mesh {}: {} vertices, {} render triangles, {} collision triangles, scale {} {}\n",
                                mesh_name, mesh.vertices.size(), mesh.indices.size() / 3,
                                mesh.collision_triangles.size(), scale, core::float_plain(draw_scale));
  // An incomplete last triple is left out: with 7 indices the loop runs for i = 0 and 3 and stops
  // at 6, since 6 + 2 is not below 7.
  for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
    out += "render tri";
    for (std::size_t k = 0; k < 3; ++k) {
      const core::Vec3 p = position_or_origin(positions, mesh.indices[i + k]);
      out += fmt::format(" ({},{},{})", core::float_plain(p.x), core::float_plain(p.y), core::float_plain(p.z));
    }
    out += '\n';
  }
  std::fputs(out.c_str(), stderr);
}

// The mover's triangles from its static mesh, with the BSP to attach when
// the mesh has a collision model; none when the mesh does not decode.
struct MoverMeshGeometry {
  std::vector<Triangle> triangles;
  SharedBspModel bsp;
  SimpleCollision flags;
};

std::optional<MoverMeshGeometry> mover_mesh_geometry(script::Vm& vm, ObjId mover, ObjId mesh_object,
                                                     core::Vec3 scale, float draw_scale) {
  const std::optional<ExportNative> decoded = read_object_export(vm, mesh_object);
  // The mesh is reached through `decoded`, which therefore has to outlive each use of the pointer
  // below.
  const assets::StaticMeshData* mesh = decoded ? assets::native_as<assets::StaticMeshData>(decoded->data) : nullptr;
  if (!mesh) return std::nullopt;
  package::PackageSet& set = vm.db.packages();
  const std::vector<core::Vec3> positions = mesh_local_positions(*mesh, scale, draw_scale);
  const std::string mesh_name = script::object_name(vm.db, mesh_object);
  MoverMeshGeometry geometry;
  geometry.flags = static_mesh_simple_collision(set, *decoded->package, decoded->export_index);

  if (core::env_present("QV7_COLLISION_STATS")) {
    const std::string line = fmt::format("movermesh {} tris={} model_nodes={} simple boxes={} lines={}\n", mesh_name,
                                         mesh->collision_triangles.size(),
                                         mover_node_count_text(collision_model_node_count(set, decoded->package, *mesh)),
                                         mover_flag_text(geometry.flags.box), mover_flag_text(geometry.flags.line));
    std::fputs(line.c_str(), stderr);
  }
  if (name_ends_with(core::env_text("QV7_MOVER_MESH"), vm, mover)) {
    list_mover_mesh(mesh_name, *mesh, positions, scale, draw_scale);
  }

  geometry.triangles = static_mesh_triangles(*mesh, positions);
  if (core::ascii_lower(mesh_name).ends_with(kBlockMeshSuffix)) {
    for (const Triangle& t : kBlockMeshWall) {
      Triangle scaled;
      for (std::size_t i = 0; i < 3; ++i) {
        // The wall takes the same scale as the mesh's own vertices so that both meet in one frame:
        // with scale.y 2 and a draw scale of 1.5, y = -9 becomes -27 and y = -120 becomes -360.
        scaled[i] = {t[i].x * scale.x * draw_scale, t[i].y * scale.y * draw_scale, t[i].z * scale.z * draw_scale};
      }
      geometry.triangles.push_back(scaled);
    }
  }

  const std::optional<ExportNative> collision = read_package_ref(set, decoded->package, mesh->collision_model);
  const assets::BspModel* bsp = collision ? assets::native_as<assets::BspModel>(collision->data) : nullptr;
  if (bsp) {
    // This diagonal matrix brings the BSP planes into the frame of the scaled triangles. Sweeps
    // reach the BSP in that frame, so unscaled planes would stop them at the wrong distance. If
    // the transform yields nothing, `bsp` stays null and sweeps use the triangles.
    const core::Mat3 rows = {{{draw_scale * scale.x, 0, 0}, {0, draw_scale * scale.y, 0}, {0, 0, draw_scale * scale.z}}};
    if (std::optional<assets::BspModel> moved = transform_model_planes(*bsp, {}, rows)) {
      geometry.bsp = std::make_shared<const assets::BspModel>(std::move(*moved));
    }
  }
  return geometry;
}

}  // namespace

MeshCollisionModel build_mesh_collision_model(ObjId owner, std::span<const Triangle> triangles) {
  MeshCollisionModel model;
  model.owner = owner;
  BoxBuilder box;
  for (const Triangle& t : triangles) {
    const std::optional<CollisionPrimitive> primitive = collision_primitive(t[0], t[1], t[2], kHitActor, owner);
    // A skipped triangle adds nothing to the radius or the box either, so a corner that is not
    // finite cannot spoil the bounds.
    if (!primitive) continue;
    model.primitives.push_back(*primitive);
    for (const core::Vec3& p : t) {
      model.radius = std::max(model.radius, core::vec_length(p));
      box.add(p);
    }
  }
  model.bounds_min = box.min;
  model.bounds_max = box.max;
  return model;
}

// The radius is left as built, so the placement's axes must not stretch lengths; scale belongs in
// the triangles beforehand.
void transform_mesh_bounds(MeshCollisionModel& model, const core::Mat4& placement) {
  for (std::size_t i = 0; i < 3; ++i) model.local_to_world[i] = placement[i];
  model.centre = {placement[3][0], placement[3][1], placement[3][2]};
  model.world_to_local = core::mat4_inverse(placement);
  BoxBuilder box;
  for (const CollisionPrimitive& p : model.primitives) {
    // model_point_to_world reads the axis rows and the centre, so both must be set before this
    // loop. Going through the corners again gives a tight box at any rotation, at a cost that
    // grows with the primitive count.
    for (const core::Vec3& c : {p.p0, p.p1, p.p2}) box.add(model_point_to_world(model, c));
  }
  model.bounds_min = box.min;
  model.bounds_max = box.max;
}

core::Vec3 model_point_to_world(const MeshCollisionModel& model, core::Vec3 local) {
  const auto& rows = model.local_to_world;
  const core::Vec3 r0{rows[0][0], rows[0][1], rows[0][2]};
  const core::Vec3 r1{rows[1][0], rows[1][1], rows[1][2]};
  const core::Vec3 r2{rows[2][0], rows[2][1], rows[2][2]};
  return r0 * local.x + r1 * local.y + r2 * local.z + model.centre;
}

std::optional<MeshCollisionModel> build_mover_collision_model(script::Vm& vm, ObjId mover) {
  if (!actor_truth(vm, mover, "bCollideActors")) return std::nullopt;
  const float draw_scale = read_draw_scale(vm, mover);
  const core::Vec3 scale = read_draw_scale3d(vm, mover);

  std::vector<Triangle> triangles;
  std::optional<MoverMeshGeometry> from_mesh;
  if (const std::optional<ObjId> mesh = actor_object(vm, mover, "StaticMesh")) {
    // A mesh that does not decode leaves the mover without a model: its
    // brush is not tried.
    from_mesh = mover_mesh_geometry(vm, mover, *mesh, scale, draw_scale);
    if (!from_mesh) return std::nullopt;
    // Only the triangles are moved out; the BSP and the flags stay in `from_mesh` for the step
    // after the primitives are built.
    triangles = std::move(from_mesh->triangles);
  } else if (std::optional<std::vector<Triangle>> brush = brush_polygons(vm, mover, scale, draw_scale)) {
    triangles = std::move(*brush);
  }
  // A BSP alone does not make a model: without triangles there would be no radius or box for the
  // sweep's early rejections.
  if (triangles.empty()) return std::nullopt;

  MeshCollisionModel model = build_mesh_collision_model(mover, triangles);
  if (from_mesh && from_mesh->bsp) set_model_bsp(model, from_mesh->bsp, from_mesh->flags.box, from_mesh->flags.line);
  transform_mesh_bounds(model, actor_transform(vm, mover));
  // Tested after the build, so the statistics and mesh listing still appear when the switch
  // suppresses the model.
  if (core::env_present("QV7_NO_MOVER_COLLISION")) return std::nullopt;
  return model;
}

}  // namespace qv7::world
