/*
 * Turns rotation requests keyed by bone name into matrix overrides keyed by bone index, resolving
 * each request on its own and keeping no state between calls.
 */
#include "anim/bone_rotation.h"

#include "core/mat4.h"

namespace qv7::anim {

std::optional<BoneMatrixOverride> bone_local_pose(std::span<const std::string> names,
                                                  const BoneRotationOverride& rotation) {
  // The position found here becomes the override's bone index, so `names` must be in bone order.
  const std::optional<std::size_t> bone = name_eq_ci(names, rotation.bone);
  if (!bone) return std::nullopt;
  const Quat target = axes_to_quat(core::rotator_to_matrix3(rotation.pitch, rotation.yaw, rotation.roll));
  // An alpha of 0 still gives an override, holding the identity rotation; 2.5 counts as 1.
  const Quat blended = blend_rotation(kIdentityQuat, target, clamp_nan_low(rotation.alpha, 0.0f, 1.0f));
  return BoneMatrixOverride{static_cast<std::uint32_t>(*bone), quat_to_matrix(blended, {})};
}

std::vector<BoneMatrixOverride> collect_anim_sequences(std::span<const std::string> names,
                                                       std::span<const BoneRotationOverride> rotations) {
  std::vector<BoneMatrixOverride> out;
  for (const BoneRotationOverride& rotation : rotations) {
    // Output positions need not match input ones: if the second of three requests names no bone,
    // out[1] comes from the third.
    if (std::optional<BoneMatrixOverride> o = bone_local_pose(names, rotation)) out.push_back(*o);
  }
  return out;
}

std::vector<BoneMatrixOverride> collect_bone_samples(std::span<const BoneRotationOverride> rotations,
                                                     const SkeletalInstance& mesh) {
  return collect_anim_sequences(mesh.bone_names, rotations);
}

}  // namespace qv7::anim
