/*
 * Follows an actor's Brush to its BSP model and on to the polygon list, then cuts the polygons
 * into triangles in the actor's own frame. volume_bounds feeds those triangles through the actor's
 * rotation and Location to get a world box. A broken link on the way gives none, not an error.
 */
#include "world/collision/brush_geometry.h"

#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "assets/polys.h"
#include "core/env.h"
#include "core/vec3_text.h"
#include "script/vm.h"
#include "world/lib/class_query.h"
#include "world/lib/export_object.h"
#include "world/lib/name_match.h"

namespace qv7::world {
namespace {

void list_brush_polys(const std::vector<assets::Poly>& polys) {
  std::string out;
  for (std::size_t i = 0; i < polys.size(); ++i) {
    const assets::Poly& poly = polys[i];
    // A poly without vertices is listed with lo above hi, since its box never gets a point.
    BoxBuilder box;
    for (const core::Vec3& v : poly.vertices) box.add(v);
    out += fmt::format("brush poly {}: {} verts normal ({},{},{}) flags {:#x} lo {} hi {}\n", i,
                       poly.vertices.size(), core::float_fixed(poly.normal.x, 2), core::float_fixed(poly.normal.y, 2),
                       core::float_fixed(poly.normal.z, 2), poly.poly_flags, box.min, box.max);
  }
  std::fputs(out.c_str(), stderr);
}

}  // namespace

std::optional<std::vector<Triangle>> brush_polygons(script::Vm& vm, script::ObjId actor, core::Vec3 scale,
                                                    float draw_scale) {
  const std::optional<script::ObjId> brush = actor_object(vm, actor, "Brush");
  if (!brush) return std::nullopt;
  const std::optional<ExportNative> model_export = read_object_export(vm, *brush);
  if (!model_export) return std::nullopt;
  const assets::BspModel* model = assets::native_as<assets::BspModel>(model_export->data);
  if (!model) return std::nullopt;
  // The polygon reference is resolved against the package the model itself came from.
  const std::optional<ExportNative> polys_export =
      read_package_ref(vm.db.packages(), model_export->package, model->polys);
  if (!polys_export) return std::nullopt;
  const assets::PolysData* polys = assets::native_as<assets::PolysData>(polys_export->data);
  if (!polys) return std::nullopt;

  const core::Vec3 pivot = actor_vector(vm, actor, "PrePivot");
  // Lists the vertices as stored, before pivot and scale are applied.
  if (name_ends_with(core::env_text("QV7_BRUSH_POLYS"), vm, actor)) list_brush_polys(polys->polys);

  std::vector<Triangle> triangles;
  std::vector<core::Vec3> corners;
  for (const assets::Poly& poly : polys->polys) {
    corners.clear();
    for (const core::Vec3& v : poly.vertices) {
      // The pivot comes off before scaling: x 20 with pivot 4, scale 2 and draw scale 0.5 gives
      // 16.
      const core::Vec3 d = v - pivot;
      corners.push_back(core::Vec3{d.x * scale.x, d.y * scale.y, d.z * scale.z} * draw_scale);
    }
    // Four corners give (0, 1, 2) and (0, 2, 3). Writing i + 1 < size, not i < size - 1, keeps the
    // unsigned size from wrapping at 0, so polygons under three corners add nothing.
    for (std::size_t i = 1; i + 1 < corners.size(); ++i) triangles.push_back({corners[0], corners[i], corners[i + 1]});
  }
  return triangles;
}

std::optional<CollisionBox> volume_bounds(script::Vm& vm, script::ObjId actor) {
  if (!object_is_a(vm, actor, "Volume")) return std::nullopt;
  if (!actor_truth(vm, actor, "bStatic")) return std::nullopt;
  const std::optional<std::vector<Triangle>> triangles =
      brush_polygons(vm, actor, read_draw_scale3d(vm, actor), read_draw_scale(vm, actor));
  // An empty list must stop here, or the untouched BoxBuilder would be returned as an inverted
  // box.
  if (!triangles || triangles->empty()) return std::nullopt;
  const core::Vec3 location = actor_vector(vm, actor, "Location");
  const core::Mat3 rows = read_rotation_rows(vm, actor);
  BoxBuilder box;
  for (const Triangle& t : *triangles) {
    // Scale is already in the triangles, so only rotation and Location remain. The box stays
    // axis-aligned: a 10 by 10 square turned 45 degrees about z measures about 14.1 each way.
    for (const core::Vec3& q : t) box.add(place_point(location, rows, q));
  }
  return CollisionBox{box.min, box.max};
}

}  // namespace qv7::world
