#pragma once
// A live actor's skeletal pose: the per-mesh idle pose (instance, placement
// and lowest point, which the world core stands actors on the floor with),
// the actor's channels as a pose request and layers, and the transforms
// that place the actor and its bones in the world.
//
//   std::optional<ActorPose> pose = actor_bone_matrices(vm, actor, {});
//   core::Mat4 world_bone = mat4_multiply(mat4_multiply(actor_bone_transform(vm, actor),
//                                                       pose->mesh->placement), pose->bones[i]);

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "anim/pose.h"
#include "anim/skeleton.h"
#include "core/mat4.h"
#include "script/ids.h"
#include "world/anim/anim_registry.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Built once per mesh object and shared.
struct IdlePoseMesh {
  core::Mat4 placement = core::kMat4Identity;  // anim::actor_local_to_world of the mesh
  anim::SkeletalInstance instance;
  // The lowest z of the mesh's points after `placement`, posed in its
  // animation's "idle" sequence when it has one, else in the reference
  // pose; 0 when the mesh has no points.
  float lowest_z = 0.0f;
};

// The mesh object's idle pose; null when the object is not from a package,
// does not read or is not a skeletal mesh. Either answer is kept for the
// World's life. Stops with "no world loaded" without a World.
std::shared_ptr<const IdlePoseMesh> idle_pose_mesh(script::Vm& vm, script::ObjId mesh);

// The mesh's lowest_z, 0 when it has no idle pose.
float warm_idle_pose_mesh(script::Vm& vm, script::ObjId mesh);

// An actor's mesh and one mesh-space matrix per bone (not multiplied by the
// inverse bind matrices). A bone's world matrix is
// actor_bone_transform · placement · bone.
struct ActorPose {
  std::shared_ptr<const IdlePoseMesh> mesh;
  std::vector<anim::BoneMatrix> bones;
};

// The actor's current pose from its channels (channel 0 with its tween, the
// later channels as layers) and its bone rotations, followed by `extra`
// overrides; without an animation set the reference pose, with neither.
// None when the actor's Mesh is not an object with an idle pose. With
// `only_bone`, the name of one of the mesh's bones (any letter case), the
// pose may hold that bone and its parents alone, the others as zero
// matrices.
std::optional<ActorPose> actor_bone_matrices(script::Vm& vm, script::ObjId actor,
                                             std::span<const anim::BoneMatrixOverride> extra,
                                             std::optional<std::string_view> only_bone = std::nullopt);

// A layer for each channel after the first `skip` that has a sequence and
// a weight above 0.001: its blend bone as root (none when the mesh lacks
// it), its frame, its weight times its tween's progress, its looping.
std::vector<anim::PoseLayer> collect_active_channels(std::span<const AnimChannel> channels, std::size_t skip,
                                                     const anim::SkeletalInstance& mesh);

// The whole-body request of channel 0 (its sequence, frame and looping,
// blended from its tween-from pose while the tween runs); a request for the
// reference pose without channels.
anim::PoseRequest channel_pose_request(std::span<const AnimChannel> channels);

// The actor's transform from its properties: scaled by DrawScale3D times
// DrawScale, rotated by Rotation, moved to Location plus its mesh pivot
// (the columns X·sx, Y·sy, Z·sz and the position).
core::Mat4 actor_bone_transform(script::Vm& vm, script::ObjId actor);
// The same moved to Location plus `offset` instead: a static mesh's offset
// is its PrePivot alone.
core::Mat4 actor_draw_transform(script::Vm& vm, script::ObjId actor, const core::Vec3& offset);

}  // namespace qv7::world
