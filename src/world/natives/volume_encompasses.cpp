/*
 * Decides whether an actor's location lies inside a volume by testing the point in the brush's own
 * space. The native resolves both actors, decodes the brush export, and carries the location back
 * through the inverse of volume_brush_transform. The BSP nodes can then be used as decoded,
 * without moving their planes.
 */
#include "world/natives/volume_encompasses.h"

#include "script/native_args.h"
#include "script/vm.h"
#include "world/collision/actor_readings.h"
#include "world/collision/sweep_tests.h"
#include "world/lib/export_object.h"
#include "world/lib/placement.h"

namespace qv7::world {
namespace {

using core::Mat4;
using script::ObjId;
using script::Value;

// Row-vector composition: applying the result is applying `a`, then `b`.
Mat4 then(const Mat4& a, const Mat4& b) {
  // The order of the arguments matters: swapping them would, for instance, scale before removing
  // the pivot.
  Mat4 out{};
  for (std::size_t i = 0; i < 4; ++i) {
    for (std::size_t j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (std::size_t k = 0; k < 4; ++k) sum += a[i][k] * b[k][j];
      out[i][j] = sum;
    }
  }
  return out;
}

// Treats p as the row (x, y, z, 1), so row 3 adds the translation. No w is computed or divided by,
// which suits the affine matrices built here.
core::Vec3 apply_to_point(const Mat4& m, core::Vec3 p) {
  return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
          p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
          p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
}

}  // namespace

// With PrePivot (10, 0, 0) and scale 2, brush point (15, 0, 0) becomes (5, 0, 0), then (10, 0, 0),
// before rotation and Location apply.
Mat4 volume_brush_transform(script::Vm& vm, ObjId volume) {
  const core::Vec3 pivot = actor_vector(vm, volume, "PrePivot");
  const float scale = read_draw_scale(vm, volume);
  Mat4 unpivot = core::kMat4Identity;
  unpivot[3] = {-pivot.x, -pivot.y, -pivot.z, 1.0f};
  Mat4 scaling = core::kMat4Identity;
  for (std::size_t i = 0; i < 3; ++i) scaling[i][i] = scale;
  // Rotation then Location: the actor's own placement.
  return then(then(unpivot, scaling), actor_transform(vm, volume));
}

script::NativeResult native_volume_encompasses(script::Vm& vm, std::optional<ObjId> self,
                                               std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  const std::optional<ObjId> volume = existing_object(vm, self);
  const std::optional<ObjId> other = existing_object(vm, script::object_arg(args, 0));
  if (!volume || !other) return Value::of_bool(false);
  const std::optional<ObjId> brush = property_object(vm, *volume, "Brush");
  if (!brush) return Value::of_bool(false);
  // Objects made at run time have no export and answer none here.
  const std::optional<ExportNative> decoded = read_object_export(vm, *brush);
  const assets::BspModel* model = decoded ? assets::native_as<assets::BspModel>(decoded->data) : nullptr;
  if (!model) return Value::of_bool(false);
  const Mat4 to_brush = core::mat4_inverse(volume_brush_transform(vm, *volume));
  // Only the Location counts; the other actor's collision size plays no part.
  const core::Vec3 at = actor_vector(vm, *other, "Location");
  return Value::of_bool(bsp_point_inside(model->nodes, apply_to_point(to_brush, at)));
}

}  // namespace qv7::world
