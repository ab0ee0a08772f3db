/*
 * Finds where a named bone stands by posing the actor with actor_bone_matrices and multiplying the
 * bone's matrix into the mesh placement and the actor's transform.
 */
#include "world/anim/bone_world_matrix.h"

#include "anim/skeleton.h"
#include "world/anim/idle_pose.h"

namespace qv7::world {

std::optional<core::Mat4> bone_world_matrix(script::Vm& vm, script::ObjId actor, std::string_view bone,
                                            const core::Mat4& actor_transform) {
  // Only the bone's own chain of parents goes into its matrix.
  const std::optional<ActorPose> pose = actor_bone_matrices(vm, actor, {}, bone);
  if (!pose) return std::nullopt;
  const std::optional<std::size_t> index = anim::name_eq_ci(pose->mesh->instance.bone_names, bone);
  // The index comes from the list of names, so it is checked against the pose's own length too.
  if (!index || *index >= pose->bones.size()) return std::nullopt;
  return core::mat4_multiply(core::mat4_multiply(actor_transform, pose->mesh->placement), pose->bones[*index]);
}

}  // namespace qv7::world
