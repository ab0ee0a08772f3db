#include "world/anim/bone_positions.h"

#include "world/anim/idle_pose.h"

namespace qv7::world {

std::optional<std::vector<core::Vec3>> actor_bone_positions(script::Vm& vm, script::ObjId actor) {
  const std::optional<ActorPose> pose = actor_bone_matrices(vm, actor, {});
  if (!pose) return std::nullopt;
  // The root stands at the actor's own origin: of a skeleton with more
  // bones, only the others mark where its body is.
  const std::size_t first = pose->bones.size() >= 2 ? 1 : 0;
  std::vector<core::Vec3> points;
  points.reserve(pose->bones.size() - first);
  for (std::size_t i = first; i < pose->bones.size(); ++i) {
    const anim::BoneMatrix& m = pose->bones[i];
    points.push_back({m[3][0], m[3][1], m[3][2]});
  }
  return points;
}

}  // namespace qv7::world
