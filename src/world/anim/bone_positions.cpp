#include "world/anim/bone_positions.h"

#include "world/anim/idle_pose.h"

namespace qv7::world {

std::optional<std::vector<core::Vec3>> actor_bone_positions(script::Vm& vm, script::ObjId actor) {
  const std::optional<ActorPose> pose = actor_bone_matrices(vm, actor, {});
  if (!pose) return std::nullopt;
  // The root is left out when other bones follow it.
  const std::size_t first = pose->bones.size() >= 2 ? 1 : 0;
  std::vector<core::Vec3> points;
  points.reserve(pose->bones.size() - first);
  for (std::size_t i = first; i < pose->bones.size(); ++i) {
    const anim::BoneMatrix& m = pose->bones[i];
    constexpr std::size_t kTranslation = 3;  // the fourth column
    points.push_back({m[kTranslation][0], m[kTranslation][1], m[kTranslation][2]});
  }
  return points;
}

}  // namespace qv7::world
