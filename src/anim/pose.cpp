/*
 * Keyframe sampling, blending, the parent chain and skinning, run as one pipeline. Samples and
 * blends stay in each bone's local space, with quaternions as stored, until bone_matrices
 * conjugates them and multiplies them down the hierarchy. A bone without a sample travels as an
 * empty optional, which each blending stage takes as a reason to keep what it already has. The
 * same bone mask is handed through sampling, blending and matrix building, so all three agree on
 * which bones count.
 */
#include "anim/pose.h"

#include <algorithm>
#include <cmath>

namespace qv7::anim {

namespace {

// Two key times closer than this count as this far apart.
constexpr float kMinKeyGap = 0.0001f;
// A move's time line is at least this long.
constexpr float kMinTrackTime = 1.0f;

core::Vec3 lerp_translation(core::Vec3 from, core::Vec3 to, float a) {
  const float keep = 1.0f - a;
  return {keep * from.x + a * to.x, keep * from.y + a * to.y, keep * from.z + a * to.z};
}

RefBonePose blend_bone(const RefBonePose& from, const RefBonePose& to, float a) {
  return {blend_rotation(from.rotation, to.rotation, a), lerp_translation(from.translation, to.translation, a)};
}

Quat quat_of(const assets::Vec4& v) { return {v.x, v.y, v.z, v.w}; }

// The key fraction from `t0` toward a key `gap` later.
float key_fraction(float g, float t0, float gap) {
  // The minimum gap also replaces a zero, negative or NaN gap, so the division stays finite for
  // finite times. With keys at 2 and 6, g = 3 gives 0.25.
  return clamp_nan_low((g - t0) / (gap > kMinKeyGap ? gap : kMinKeyGap), 0.0f, 1.0f);
}

SampledBone sample_track(const assets::AnimTrack& track, float g, float track_time, bool looping) {
  // An empty result lets the caller fall back to the reference pose or to the pose below a layer.
  if (track.rotations.empty() || track.positions.empty()) return std::nullopt;
  const std::vector<float>& times = track.times;
  const std::size_t key_count = times.size();
  // With fewer than two key times there is nothing to blend. The rotation is normalised here
  // because this path bypasses blend_rotation, which would otherwise do it.
  if (key_count < 2) {
    return RefBonePose{normalize_or_identity(quat_of(track.rotations[0])), track.positions[0]};
  }
  // The first key later than g (a plain scan: package times need not be sorted).
  std::size_t w = 0;
  while (w < key_count && !(times[w] > g)) ++w;
  std::size_t k0 = 0, k1 = 0;
  float a = 0.0f;
  // Before the first key the first key is held, even for a looping sequence.
  if (w == 0) {
    k0 = k1 = 0;
  } else if (w < key_count) {
    k0 = w - 1;
    k1 = w;
    a = key_fraction(g, times[w - 1], times[w] - times[w - 1]);
  } else if (looping) {
    // The last key blends into the first over the rest of the time line.
    k0 = key_count - 1;
    k1 = 0;
    // With the last key at 8 and a track time of 10, g = 9 gives (9 - 8) / (10 - 8) = 0.5, halfway
    // back to the first key.
    a = key_fraction(g, times[key_count - 1], track_time - times[key_count - 1]);
  } else {
    k0 = k1 = key_count - 1;
  }
  // A track may hold fewer rotations or positions than key times.
  const std::size_t last_rotation = track.rotations.size() - 1;
  const std::size_t last_position = track.positions.size() - 1;
  // Each list is clamped by its own size: with five key times and one rotation, every key uses
  // rotation 0 while the positions still move.
  const Quat q0 = quat_of(track.rotations[std::min(k0, last_rotation)]);
  const Quat q1 = quat_of(track.rotations[std::min(k1, last_rotation)]);
  const core::Vec3 p0 = track.positions[std::min(k0, last_position)];
  const core::Vec3 p1 = track.positions[std::min(k1, last_position)];
  return RefBonePose{blend_rotation(q0, q1, a), lerp_translation(p0, p1, a)};
}

// Whether the walk from `bone` up through parents of lower index reaches
// `root` (bone itself included) before bone 0 or a parent that does not lie
// below its child.
bool in_layer_subtree(std::span<const std::uint32_t> parents, std::size_t bone, std::size_t root) {
  std::size_t current = bone;
  while (true) {
    // Tested before the stop at bone 0, so that a layer rooted at bone 0 matches too.
    if (current == root) return true;
    if (current == 0 || current >= parents.size()) return false;
    const std::size_t parent = parents[current];
    // The index must fall at every step, which guarantees that the walk ends even if the parents
    // form a cycle.
    if (parent >= current) return false;
    current = parent;
  }
}

bool in_mask(BoneMask only, std::size_t bone) { return only.empty() || (bone < only.size() && only[bone] != 0); }

// The inverse bind matrix stands on the right, so a reference point is first taken into its bone's
// space and then moved by the pose. The result has the length of the shorter list.
std::vector<BoneMatrix> times_inverse_bind(std::vector<BoneMatrix> pose, const SkeletalInstance& mesh) {
  const std::size_t count = std::min(pose.size(), mesh.inverse_bind.size());
  pose.resize(count);
  for (std::size_t i = 0; i < count; ++i) pose[i] = core::mat4_multiply(pose[i], mesh.inverse_bind[i]);
  return pose;
}

}  // namespace

std::vector<std::uint8_t> bone_chain_mask(std::span<const std::uint32_t> parents, std::size_t bone_count,
                                          std::size_t bone) {
  std::vector<std::uint8_t> mask;
  if (bone >= bone_count) return mask;
  mask.assign(bone_count, 0);
  std::size_t current = bone;
  mask[current] = 1;
  // This is the condition under which bone_matrices reads a parent, so the mask holds exactly the
  // matrices the bone depends on. With parents {0, 0, 1, 1}, bone 3 marks 3, 1 and 0 but not 2.
  while (current > 0 && current < parents.size() && parents[current] < current) {
    current = parents[current];
    mask[current] = 1;
  }
  return mask;
}

std::vector<SampledBone> sample_sequence(const AnimSet& set, std::span<const BoneSlot> bone_map,
                                         std::size_t sequence, float time, bool looping, BoneMask only) {
  std::vector<SampledBone> out(bone_map.size());
  // Failures return the full-length list with every entry empty, so callers can still index it by
  // bone.
  if (sequence >= set.sequences.size() || !set.data) return out;
  const SequenceInfo& info = set.sequences[sequence];
  if (info.motion >= set.data->moves.size()) return out;
  const assets::AnimMove& move = set.data->moves[info.motion];
  const float track_time = move.track_time > kMinTrackTime ? move.track_time : kMinTrackTime;
  const auto frames = static_cast<float>(std::max(info.frames, 1));
  // Time in frames becomes a position on the move's time line: frame 5 of 20 with a track time of
  // 40 gives 10. Time is clamped, not wrapped; `looping` only decides what follows the last key.
  const float g = clamp_nan_low(time / frames, 0.0f, 1.0f) * track_time;
  for (std::size_t i = 0; i < bone_map.size(); ++i) {
    if (!in_mask(only, i) || !bone_map[i] || *bone_map[i] >= move.tracks.size()) continue;
    out[i] = sample_track(move.tracks[*bone_map[i]], g, track_time, looping);
  }
  return out;
}

std::vector<BoneMatrix> compute_pose(const SkeletalInstance& mesh, const AnimBinding& binding,
                                     const PoseRequest& request, std::span<const PoseLayer> layers,
                                     std::span<const BoneMatrixOverride> overrides, BoneMask only) {
  // Bones that nothing below samples keep this copy of the reference pose.
  std::vector<RefBonePose> pose = mesh.ref_pose;
  if (binding.set) {
    const AnimSet& set = *binding.set;
    std::vector<SampledBone> primary;
    if (request.primary) {
      primary = sample_sequence(set, binding.bone_map, *request.primary, request.time, request.looping, only);
    }
    auto primary_bone = [&](std::size_t i) -> const RefBonePose& {
      return i < primary.size() && primary[i] ? *primary[i] : mesh.ref_pose[i];
    };
    // An alpha of 1 or more, or NaN, fails this test and leaves the primary alone, without
    // sampling the secondary.
    if (request.secondary && request.alpha < 1.0f) {
      std::vector<SampledBone> secondary;
      if (request.secondary->sequence) {
        secondary = sample_sequence(set, binding.bone_map, *request.secondary->sequence,
                                    request.secondary->time, request.secondary->looping, only);
      }
      const float a = request.alpha > 0.0f ? request.alpha : 0.0f;
      for (std::size_t i = 0; i < pose.size(); ++i) {
        if (!in_mask(only, i)) continue;
        // A secondary with no sequence leaves its list empty, so the blend starts from the
        // reference pose. An alpha of 0.25 then means a quarter primary and three quarters
        // reference.
        const RefBonePose& from = i < secondary.size() && secondary[i] ? *secondary[i] : mesh.ref_pose[i];
        pose[i] = blend_bone(from, primary_bone(i), a);
      }
    } else {
      for (std::size_t i = 0; i < pose.size() && i < primary.size(); ++i) {
        if (primary[i]) pose[i] = *primary[i];
      }
    }

    for (const PoseLayer& layer : layers) {
      // Written as a negated comparison so that a NaN weight is skipped as well.
      if (!(layer.weight > kMinLayerWeight) || !layer.sequence) continue;
      const float w = std::min(layer.weight, 1.0f);
      const std::vector<SampledBone> samples =
          sample_sequence(set, binding.bone_map, *layer.sequence, layer.time, layer.looping, only);
      for (std::size_t i = 0; i < pose.size() && i < samples.size(); ++i) {
        if (!samples[i]) continue;
        if (layer.root_bone && !in_layer_subtree(mesh.parents, i, *layer.root_bone)) continue;
        // Layers apply in list order, each over the result so far. Two layers of weight 0.5 leave
        // translations a quarter base, a quarter first layer and half second layer, so reordering
        // them changes the pose.
        pose[i] = blend_bone(pose[i], *samples[i], w);
      }
    }
  }
  // Reached without an animation set too, so overrides also act on the plain reference pose.
  return bone_matrices(mesh.parents, pose, overrides, mesh.keep_root_rotation, only);
}

std::vector<BoneMatrix> compute_pose_blended(const SkeletalInstance& mesh, const AnimBinding& binding,
                                             const PoseRequest& request,
                                             std::span<const PoseLayer> layers,
                                             std::span<const BoneMatrixOverride> overrides) {
  return times_inverse_bind(compute_pose(mesh, binding, request, layers, overrides), mesh);
}

std::vector<BoneMatrix> compute_pose_skinning(const SkeletalInstance& mesh, const AnimBinding& binding,
                                              std::optional<std::size_t> primary, float time,
                                              std::span<const PoseLayer> layers,
                                              std::span<const BoneMatrixOverride> overrides) {
  const PoseRequest request{.primary = primary, .time = time, .looping = true};
  return compute_pose_blended(mesh, binding, request, layers, overrides);
}

std::vector<BoneMatrix> compute_pose_default(const SkeletalInstance& mesh, const AnimBinding& binding,
                                             std::optional<std::size_t> primary, float time) {
  return compute_pose_skinning(mesh, binding, primary, time, {}, {});
}

std::vector<BoneMatrix> compute_pose_at(const SkeletalInstance& mesh, const AnimBinding& binding,
                                        std::optional<std::size_t> primary, float time) {
  const PoseRequest request{.primary = primary, .time = time, .looping = true};
  return compute_pose(mesh, binding, request, {}, {});
}

// One forward pass is enough because a parent is used only when its index is lower, and so its
// matrix is already finished.
std::vector<BoneMatrix> bone_matrices(std::span<const std::uint32_t> parents,
                                      std::span<const RefBonePose> pose,
                                      std::span<const BoneMatrixOverride> overrides, bool keep_root,
                                      BoneMask only) {
  std::vector<BoneMatrix> out(pose.size());
  for (std::size_t i = 0; i < pose.size(); ++i) {
    // A skipped bone stays a zero matrix. A mask must therefore include the parents of each bone
    // it selects, as bone_chain_mask does, or the product below collapses to zero.
    if (!in_mask(only, i)) continue;
    Quat q = pose[i].rotation;
    if (!(keep_root && i == 0)) q = {-q.x, -q.y, -q.z, q.w};
    BoneMatrix local = quat_to_matrix(q, pose[i].translation);
    for (const BoneMatrixOverride& o : overrides) {
      // Several overrides of one bone multiply in list order. They enter before the parent
      // product, so the bone's descendants inherit them.
      if (o.bone == i) local = core::mat4_multiply(local, o.matrix);
    }
    if (i > 0 && i < parents.size() && parents[i] < i) {
      out[i] = core::mat4_multiply(out[parents[i]], local);
    } else {
      out[i] = local;
    }
  }
  return out;
}

std::vector<core::Vec3> skin_vertices(const assets::SkeletalMeshData& mesh,
                                      std::span<const BoneMatrix> matrices) {
  const std::size_t count = mesh.points.size();
  std::vector<core::Vec3> sums(count);
  std::vector<float> totals(count, 0.0f);
  for (const assets::SkeletalInfluence& influence : mesh.influences) {
    // A skipped influence adds to neither the sum nor the total, so the remaining ones are
    // reweighted between themselves.
    if (influence.point >= count || influence.bone >= matrices.size()) continue;
    const core::Vec3 moved = core::mat4_transform_point(matrices[influence.bone], mesh.points[influence.point]);
    core::Vec3& sum = sums[influence.point];
    sum = sum + moved * influence.weight;
    totals[influence.point] += influence.weight;
  }
  std::vector<core::Vec3> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    const float total = totals[i];
    // Weights need not add up to 1: 0.5 and 0.25 are divided by 0.75. A NaN total fails the
    // comparison and keeps the reference point.
    out[i] = total > 0.0f ? core::Vec3{sums[i].x / total, sums[i].y / total, sums[i].z / total} : mesh.points[i];
  }
  return out;
}

}  // namespace qv7::anim
