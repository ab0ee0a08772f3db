#pragma once
// The skeletal pose library: keyframed animation to bone matrices and
// skinned points. Every function is pure and returns fresh lists.
//
// A pose starts from the mesh's reference pose; a whole-body request
// replaces it by a sampled sequence, optionally blended from a second
// source (a tween); weighted layers then blend further sequences over it,
// each optionally only below one bone; bone_matrices turns the pose into
// one mesh-space matrix per bone (parent before child), with matrix
// overrides multiplied into the bones' local matrices.
//
//   AnimBinding binding{set.get(), map};
//   PoseRequest request{.primary = walk, .time = 12.5f, .looping = true};
//   std::vector<BoneMatrix> skinning = compute_pose_blended(mesh, binding, request, {}, {});
//   std::vector<core::Vec3> points = skin_vertices(skeletal_mesh_data, skinning);

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "anim/skeleton.h"
#include "assets/skeletal_mesh.h"
#include "core/vec3.h"

namespace qv7::anim {

// One mesh bone sampled from a sequence: none when no track drives the bone
// or its track has no keys.
using SampledBone = std::optional<RefBonePose>;

// Multiplied on the right into that bone's local matrix: it acts in the
// bone's own space, before the bone's rotation and translation.
struct BoneMatrixOverride {
  std::uint32_t bone = 0;
  BoneMatrix matrix = core::kMat4Identity;
};

// What a pose samples from: an animation set (none: the reference pose
// only) and the map of its tracks to the instance's bones, one entry per
// bone. Both are borrowed for the call.
struct AnimBinding {
  const AnimSet* set = nullptr;
  std::span<const BoneSlot> bone_map{};
};

// The bones a pose is computed for: empty for every bone, else one flag
// per bone (non-zero: computed). The other bones' entries of the result are
// left as zero matrices or unsampled.
using BoneMask = std::span<const std::uint8_t>;

// The mask of one bone and the chain of parents its matrix is built from
// (bone_matrices' rule), sized to `bone_count`; empty when the bone is not
// one of them.
std::vector<std::uint8_t> bone_chain_mask(std::span<const std::uint32_t> parents, std::size_t bone_count,
                                          std::size_t bone);

// The whole-body part of a pose: the primary weighted `alpha` against the
// secondary (a blend source such as a tween's), which only counts when
// alpha is below 1 (a NaN alpha is not).
struct PoseRequest {
  std::optional<std::size_t> primary{};
  float time = 0.0f;
  bool looping = false;
  std::optional<PoseSource> secondary{};
  float alpha = 1.0f;
};

// A weighted layer over the whole-body pose: used when its weight is above
// 0.001 (capped at 1) and it names a sequence; with a root bone it only
// touches that bone and its descendants.
struct PoseLayer {
  std::optional<std::size_t> sequence{};
  std::optional<std::size_t> root_bone{};
  float time = 0.0f;
  float weight = 0.0f;
  bool looping = false;
};

// Layers at or below this weight are skipped.
inline constexpr float kMinLayerWeight = 0.001f;

// x within [lo, hi]; NaN gives lo, so a NaN frame samples the start.
inline float clamp_nan_low(float x, float lo, float hi) {
  if (!(x >= lo)) return lo;
  return x > hi ? hi : x;
}

// One entry per map entry, in map order; only the bones of `only` are
// sampled.
std::vector<SampledBone> sample_sequence(const AnimSet& set, std::span<const BoneSlot> bone_map,
                                         std::size_t sequence, float time, bool looping,
                                         BoneMask only = {});

// Mesh-space bone matrices (not yet multiplied by the inverse bind
// matrices), one per bone of the instance; only the bones of `only` are
// computed, each exactly as in the whole pose.
std::vector<BoneMatrix> compute_pose(const SkeletalInstance& mesh, const AnimBinding& binding,
                                     const PoseRequest& request, std::span<const PoseLayer> layers,
                                     std::span<const BoneMatrixOverride> overrides, BoneMask only = {});

// compute_pose of `primary` at `time` (looping, no secondary), each matrix
// then multiplied on the right by its bone's inverse bind matrix: the
// skinning matrices skin_vertices takes.
std::vector<BoneMatrix> compute_pose_skinning(const SkeletalInstance& mesh, const AnimBinding& binding,
                                              std::optional<std::size_t> primary, float time,
                                              std::span<const PoseLayer> layers,
                                              std::span<const BoneMatrixOverride> overrides);
// The same with a caller's request (tweens and layers of live actors).
std::vector<BoneMatrix> compute_pose_blended(const SkeletalInstance& mesh, const AnimBinding& binding,
                                             const PoseRequest& request,
                                             std::span<const PoseLayer> layers,
                                             std::span<const BoneMatrixOverride> overrides);
// compute_pose_skinning with no layers and no overrides.
std::vector<BoneMatrix> compute_pose_default(const SkeletalInstance& mesh, const AnimBinding& binding,
                                             std::optional<std::size_t> primary, float time);
// compute_pose of one looping sequence alone, without the inverse bind
// factor: where the bones are.
std::vector<BoneMatrix> compute_pose_at(const SkeletalInstance& mesh, const AnimBinding& binding,
                                        std::optional<std::size_t> primary, float time);

// One matrix per pose entry. Every bone but the root (when `keep_root`) is
// rotated by its quaternion's conjugate; a bone takes its parent's finished
// matrix only when the parent's index is below its own.
std::vector<BoneMatrix> bone_matrices(std::span<const std::uint32_t> parents,
                                      std::span<const RefBonePose> pose,
                                      std::span<const BoneMatrixOverride> overrides, bool keep_root,
                                      BoneMask only = {});

// One position per reference point of the mesh: the weighted mean of
// matrix·point over its influences; a point no usable influence reaches
// (or whose weights sum to 0 or less) keeps its reference position.
std::vector<core::Vec3> skin_vertices(const assets::SkeletalMeshData& mesh,
                                      std::span<const BoneMatrix> matrices);

}  // namespace qv7::anim
