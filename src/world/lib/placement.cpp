/*
 * Computes where an actor and its mesh are drawn from the actor's script properties.
 * actor_transform turns Location and Rotation into a matrix, while mesh_pivot_offset gives the
 * mesh's shift from that Location. Neither keeps state, so each call sees the current property
 * values.
 */
#include "world/lib/placement.h"

#include <cmath>

#include "core/numeric.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/anim/idle_pose.h"
#include "world/lib/property_access.h"

namespace qv7::world {

using script::Value;
using script::ValueTag;

namespace {

// A mesh whose lowest point lies within this many units of its origin is
// treated as standing on its origin.
constexpr float kMeshBottomSlack = 15.0f;

}  // namespace

core::Vec3 mesh_pivot_offset(script::Vm& vm, script::ObjId actor) {
  const core::Vec3 pre = get_float_vector_property(vm, actor, "PrePivot");
  const core::Vec3 saved = get_float_vector_property(vm, actor, "SavedPrePivot");
  core::Vec3 pivot{pre.x + saved.x, pre.y + saved.y, pre.z + saved.z};

  const bool aligned = script::arg_bool(property_ref(vm, actor, "bAlignBottomAlways")) ||
                       (script::arg_bool(property_ref(vm, actor, "bAlignBottom")) &&
                        script::arg_bool(property_ref(vm, actor, "bCollideWorld")));
  if (!aligned) return pivot;

  float scale = script::arg_float(property_ref(vm, actor, "DrawScale"));
  // A zero scale would turn any mesh bottom into 0 and hide it from the test below, so it counts
  // as 1.
  if (scale == 0.0f) scale = 1.0f;
  float bottom = 0.0f;
  const Value& mesh = property_ref(vm, actor, "Mesh");
  // Without a mesh the bottom stays 0, and the pivot drops by the full collision height.
  if (mesh.is(ValueTag::Object) && mesh.as_object()) {
    const script::ObjId mesh_object = *mesh.as_object();
    bottom = warm_idle_pose_mesh(vm, mesh_object);
  }
  const float lowest = bottom * scale;
  const float height = script::arg_float(property_ref(vm, actor, "CollisionHeight"));
  // With height 40 and a lowest point of -38, the pivot drops by 40 - 38 = 2. A lowest point of
  // -10 is within the slack, so the mesh counts as standing on its origin and drops by the full
  // 40.
  pivot.z -= std::fabs(lowest) > kMeshBottomSlack ? height + lowest : height;

  // Only the low byte of Physics is tested, so 256 would count as no physics.
  if (core::low_byte(script::arg_int(property_ref(vm, actor, "Physics"))) != 0)
    pivot.z -= kPhysicsSink;
  return pivot;
}

core::Mat4 actor_transform(script::Vm& vm, script::ObjId actor) {
  const core::Vec3 at = script::arg_vector(property_ref(vm, actor, "Location"));
  const script::Rotator rotation = script::arg_rotator(property_ref(vm, actor, "Rotation"));
  const core::Mat3 axes = core::rotator_to_matrix3(rotation.pitch, rotation.yaw, rotation.roll);
  return {{{axes[0][0], axes[0][1], axes[0][2], 0.0f},
           {axes[1][0], axes[1][1], axes[1][2], 0.0f},
           {axes[2][0], axes[2][1], axes[2][2], 0.0f},
           {at.x, at.y, at.z, 1.0f}}};
}

}  // namespace qv7::world
