#pragma once
// Script bone rotations (an actor's "set this bone's rotation" requests) as
// bone matrix overrides for the pose library.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "anim/anim_types.h"
#include "anim/pose.h"
#include "anim/skeleton.h"

namespace qv7::anim {

// The override of the bone named in `names` (lower-cased bone names): the
// rotator's rotation blended from the identity by alpha (clamped to [0, 1],
// NaN as 0), as a rotation matrix with no translation; none when the bone
// is not in `names`.
std::optional<BoneMatrixOverride> bone_local_pose(std::span<const std::string> names,
                                                  const BoneRotationOverride& rotation);

// bone_local_pose of each entry in order, keeping those that name a bone.
std::vector<BoneMatrixOverride> collect_anim_sequences(std::span<const std::string> names,
                                                       std::span<const BoneRotationOverride> rotations);

// The same over the bones of a mesh instance.
std::vector<BoneMatrixOverride> collect_bone_samples(std::span<const BoneRotationOverride> rotations,
                                                     const SkeletalInstance& mesh);

}  // namespace qv7::anim
