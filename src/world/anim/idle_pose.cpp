/*
 * Builds the pose an actor currently shows and the matrix that places it in the world.
 * idle_pose_mesh makes one shared mesh instance per mesh object and caches it with its placement
 * and lowest point; actor_bone_matrices combines it with the actor's animation set, channels and
 * bone overrides. Channel 0 becomes the base pose request, and the higher channels become weighted
 * layers over it. Mesh and set are resolved before the actor's state is read in place, since
 * resolving the set may create that state.
 */
#include "world/anim/idle_pose.h"

#include <cmath>
#include <limits>

#include "anim/bone_rotation.h"
#include "assets/loader.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/anim/anim_set_lookup.h"
#include "world/anim/anim_state.h"
#include "world/lib/export_object.h"
#include "world/lib/placement.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {

using script::ObjId;

namespace {

constexpr float kNoPointYet = std::numeric_limits<float>::max();

// The smallest z of the placed points; kNoPointYet when there are none.
float lowest_placed_z(const core::Mat4& placement, std::span<const core::Vec3> points) {
  float lowest = kNoPointYet;
  for (const core::Vec3& p : points) {
    const float z = core::mat4_transform_point(placement, p).z;
    // A NaN z fails this comparison and is skipped.
    if (z < lowest) lowest = z;
  }
  return lowest;
}

// lowest_z starts as the lowest unposed point and is replaced by the lowest point skinned at frame
// 0 of the "idle" sequence. A mesh without an animation set, or whose set has no such sequence,
// keeps the first value.
IdlePoseMesh make_idle_pose(script::Vm& vm, const assets::SkeletalMeshData& mesh,
                            const package::SharedPackage& package) {
  IdlePoseMesh out;
  out.placement = anim::actor_local_to_world(mesh);
  float lowest = lowest_placed_z(out.placement, mesh.points);
  if (!std::isfinite(lowest)) lowest = 0.0f;
  out.instance = anim::build_mesh_instance(mesh, *package);
  if (const std::optional<ObjId> animation = vm.db.object_for_ref(package, mesh.animation)) {
    const anim::SharedAnimSet set = load_anim_set(vm, *animation);
    const std::optional<std::size_t> idle = set ? anim::find_name_ci(*set, "idle") : std::nullopt;
    if (idle) {
      const anim::BoneMap map = anim::map_bone_names(set->bone_names, out.instance);
      const std::vector<anim::BoneMatrix> skinning =
          anim::compute_pose_default(out.instance, {set.get(), map}, idle, 0.0f);
      const float posed = lowest_placed_z(out.placement, anim::skin_vertices(mesh, skinning));
      if (std::isfinite(posed) && posed < kNoPointYet) lowest = posed;
    }
  }
  // Without points `lowest` is still kNoPointYet, which is finite and so passes the isfinite test
  // above; the empty mesh gets its 0 here.
  out.lowest_z = mesh.points.empty() ? 0.0f : lowest;
  return out;
}

}  // namespace

std::shared_ptr<const IdlePoseMesh> idle_pose_mesh(script::Vm& vm, ObjId mesh) {
  {
    World& world = world_of(vm);
    const auto known = world.anim.idle_poses.find(mesh);
    // The entry found may be null: an object that gave no skeletal mesh is remembered as well and
    // is not read again.
    if (known != world.anim.idle_poses.end()) return known->second;
  }
  std::shared_ptr<const IdlePoseMesh> pose;
  if (const std::optional<ExportNative> native = read_object_export(vm, mesh)) {
    if (const auto* skeletal = assets::native_as<assets::SkeletalMeshData>(native->data)) {
      pose = std::make_shared<const IdlePoseMesh>(make_idle_pose(vm, *skeletal, native->package));
    }
  }
  // No iterator is held across the build, because it calls load_anim_set, which may change the
  // registry; the result is stored by key afterwards.
  world_of(vm).anim.idle_poses.insert_or_assign(mesh, pose);
  return pose;
}

// Fills the cache as a side effect. An object without a pose gives 0, the same as a mesh without
// points.
float warm_idle_pose_mesh(script::Vm& vm, ObjId mesh) {
  const std::shared_ptr<const IdlePoseMesh> pose = idle_pose_mesh(vm, mesh);
  return pose ? pose->lowest_z : 0.0f;
}

std::vector<anim::PoseLayer> collect_active_channels(std::span<const AnimChannel> channels, std::size_t skip,
                                                     const anim::SkeletalInstance& mesh) {
  std::vector<anim::PoseLayer> layers;
  for (std::size_t i = skip; i < channels.size(); ++i) {
    const AnimChannel& channel = channels[i];
    // The threshold looks at blend_alpha alone, before the tween factor is applied, and the
    // negated comparison also drops a NaN weight.
    if (!channel.sequence || !(channel.blend_alpha > anim::kMinLayerWeight)) continue;
    std::optional<std::size_t> root;
    // A blend_bone that the mesh lacks leaves `root` empty, just as if the channel had none.
    if (channel.blend_bone) root = anim::name_eq_ci(mesh.bone_names, *channel.blend_bone);
    // A tween fades the layer in: a blend_alpha of 0.8 halfway through its tween gives a weight of
    // 0.4.
    layers.push_back({channel.sequence, root, channel.frame, channel.blend_alpha * fraction_clamped(channel),
                      channel.looping});
  }
  return layers;
}

std::optional<ActorPose> actor_bone_matrices(script::Vm& vm, ObjId actor,
                                             std::span<const anim::BoneMatrixOverride> extra,
                                             std::optional<std::string_view> only_bone) {
  const std::optional<ObjId> mesh = script::arg_object(property_ref(vm, actor, "Mesh"));
  if (!mesh) return std::nullopt;
  std::shared_ptr<const IdlePoseMesh> idle = idle_pose_mesh(vm, *mesh);
  if (!idle) return std::nullopt;
  // Has to come before the state lookup below: it may insert the actor's state, and an insertion
  // could move states already looked up.
  const anim::SharedAnimSet set = actor_anim_data(vm, actor);

  // No script runs from here on, so the state is read in place.
  World& world = world_of(vm);
  const ActorAnimState* state = find_anim_state(world, actor);
  const std::span<const AnimChannel> channels =
      state ? std::span<const AnimChannel>(state->channels) : std::span<const AnimChannel>();
  const anim::PoseRequest request = channel_pose_request(channels);
  const std::vector<anim::PoseLayer> layers = collect_active_channels(channels, 1, idle->instance);

  // Without a set there are no sequences to sample, so channels, bone rotations and `extra` play
  // no part in this pose.
  if (!set) return ActorPose{idle, anim::compute_pose_at(idle->instance, {}, std::nullopt, 0.0f)};
  // The name mapping is worked out once per pair of mesh and set, and an empty entry is filled on
  // first use. Nothing below inserts into bone_maps, so the reference holds until the pose is
  // computed.
  std::shared_ptr<const anim::BoneMap>& map = world.anim.bone_maps[BoneMapKey{*mesh, set.get()}];
  if (!map) map = std::make_shared<const anim::BoneMap>(anim::map_bone_names(set->bone_names, idle->instance));
  std::vector<anim::BoneMatrixOverride> overrides;
  if (state) overrides = anim::collect_bone_samples(state->bone_rotations, idle->instance);
  overrides.insert(overrides.end(), extra.begin(), extra.end());
  // Stays empty both when no single bone is asked for and when the mesh has none of that name.
  std::vector<std::uint8_t> only;
  if (only_bone) {
    if (const std::optional<std::size_t> bone = anim::name_eq_ci(idle->instance.bone_names, *only_bone)) {
      only = anim::bone_chain_mask(idle->instance.parents, idle->instance.ref_pose.size(), *bone);
    }
  }
  return ActorPose{idle, anim::compute_pose(idle->instance, {set.get(), *map}, request, layers, overrides, only)};
}

anim::PoseRequest channel_pose_request(std::span<const AnimChannel> channels) {
  if (channels.empty()) return {.alpha = 0.0f};
  const AnimChannel& base = channels[0];
  const bool tweening = base.tween_time > base.tween_elapsed;
  return {.primary = base.sequence,
          .time = base.frame,
          .looping = base.looping,
          .secondary = tweening ? base.tween_from : std::nullopt,
          .alpha = fraction_clamped(base)};
}

core::Mat4 actor_bone_transform(script::Vm& vm, ObjId actor) {
  return actor_draw_transform(vm, actor, mesh_pivot_offset(vm, actor));
}

core::Mat4 actor_draw_transform(script::Vm& vm, ObjId actor, const core::Vec3& offset) {
  const core::Vec3 location = script::arg_vector(property_ref(vm, actor, "Location"));
  const script::Rotator rotation = script::arg_rotator(property_ref(vm, actor, "Rotation"));
  float draw_scale = script::arg_float(property_ref(vm, actor, "DrawScale"));
  // A scale of 0 counts as 1, since it would collapse the whole mesh to a point.
  if (draw_scale == 0.0f) draw_scale = 1.0f;
  core::Vec3 scale{1.0f, 1.0f, 1.0f};
  const script::Value& scale3d = property_ref(vm, actor, "DrawScale3D");
  if (scale3d.is(script::ValueTag::Struct)) {
    const core::Vec3 given = script::arg_vector(scale3d);
    // Only an all-zero DrawScale3D is ignored; (2, 0, 1) is taken as given. DrawScale then
    // multiplies the result, so (2, 1, 1) with a DrawScale of 0.5 gives (1, 0.5, 0.5).
    if (given.x != 0.0f || given.y != 0.0f || given.z != 0.0f) scale = given;
  }
  scale = scale * draw_scale;
  // The offset is added along world axes, neither rotated nor scaled.
  const core::Vec3 at = location + offset;
  const core::Mat3 axes = core::rotator_to_matrix3(rotation.pitch, rotation.yaw, rotation.roll);
  // Each inner list is one column: an actor axis stretched by its own scale component, then the
  // position. Scaling therefore acts along the actor's own axes, before the rotation.
  return {{{axes[0][0] * scale.x, axes[0][1] * scale.x, axes[0][2] * scale.x, 0.0f},
           {axes[1][0] * scale.y, axes[1][1] * scale.y, axes[1][2] * scale.y, 0.0f},
           {axes[2][0] * scale.z, axes[2][1] * scale.z, axes[2][2] * scale.z, 0.0f},
           {at.x, at.y, at.z, 1.0f}}};
}

}  // namespace qv7::world
