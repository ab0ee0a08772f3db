/*
 * Prepares loaded mesh and animation data for posing, and converts between matrices and rotators.
 * The mesh side yields parents, a reference pose and inverse bind matrices; the animation side
 * yields a sequence list with a name index. Both sides lower their names once while building, so
 * map_bone_names can join them by plain comparison and the lookups need only lower the name they
 * are given. The bone map that results is what sample_sequence uses to find each mesh bone's
 * track.
 */
#include "anim/skeleton.h"

#include <cmath>

#include <fmt/format.h>

#include "anim/pose.h"
#include "core/numeric.h"
#include "core/text.h"
#include "package/package.h"

namespace qv7::anim {

namespace {

// Rotator units per radian: the f32 nearest to 65536 / 2π.
constexpr float kRotatorUnitsPerRadian = 10430.378f;

std::string lowered_name(const package::Package& package, std::int32_t index) {
  if (!package::is_name_index(package, index)) return std::string(package::kBadName);
  return core::ascii_lower(package::name_text(package, static_cast<std::uint64_t>(index)));
}

// A matrix column's direction; a column whose reciprocal length is not a
// finite positive number has none.
core::Vec3 column_direction(const std::array<float, 4>& column) {
  const core::Vec3 v{column[0], column[1], column[2]};
  const float inverse = 1.0f / core::vec_length(v);
  if (!(std::isfinite(inverse) && inverse > 0.0f)) return {};
  return v * inverse;
}

std::int32_t radians_to_units(float radians) {
  // A quarter turn, about 1.5708 radians, gives 16384 units.
  return core::float_round_to_int_saturating(radians * kRotatorUnitsPerRadian);
}

std::string rotation_key_text(const std::vector<assets::Vec4>& keys, bool last) {
  if (keys.empty()) return "-";
  const assets::Vec4& q = last ? keys.back() : keys.front();
  return fmt::format("({:.3f},{:.3f},{:.3f},{:.3f})", q.x, q.y, q.z, q.w);
}

std::string position_key_text(const std::vector<core::Vec3>& keys, bool last) {
  if (keys.empty()) return "-";
  const core::Vec3& p = last ? keys.back() : keys.front();
  return fmt::format("({:.1f},{:.1f},{:.1f})", p.x, p.y, p.z);
}

}  // namespace

SkeletalInstance build_mesh_instance(const assets::SkeletalMeshData& mesh,
                                     const package::Package& package) {
  SkeletalInstance out;
  out.bone_names.reserve(mesh.ref_bones.size());
  out.parents.reserve(mesh.ref_bones.size());
  out.ref_pose.reserve(mesh.ref_bones.size());
  for (const assets::RefBone& bone : mesh.ref_bones) {
    out.bone_names.push_back(lowered_name(package, bone.name));
    // Zero and negative parents both become 0. Bone 0 is then its own parent, which bone_matrices
    // treats as having none, while other such bones hang from bone 0.
    out.parents.push_back(bone.parent > 0 ? static_cast<std::uint32_t>(bone.parent) : 0u);
    const assets::Vec4& o = bone.orientation;
    // quat_to_matrix uses a quaternion's length as it is, so an unnormalised one would distort the
    // bone and everything below it.
    out.ref_pose.push_back({normalize_or_identity({o.x, o.y, o.z, o.w}), bone.position});
  }
  // Built by the same function that builds animated poses, so that an unanimated mesh's skinning
  // matrices come out as the identity, up to rounding. The `true` here must agree with
  // keep_root_rotation below, which compute_pose passes on; otherwise the root's rotation would
  // not cancel.
  const std::vector<BoneMatrix> reference = bone_matrices(out.parents, out.ref_pose, {}, true);
  out.inverse_bind.reserve(reference.size());
  for (const BoneMatrix& m : reference) out.inverse_bind.push_back(core::mat4_inverse(m));
  out.keep_root_rotation = true;
  return out;
}

AnimSet build_skeletal_instance(std::shared_ptr<const assets::MeshAnimationData> data,
                                const package::Package& package) {
  // Null data becomes an empty set, so the result's data pointer is never null.
  if (!data) data = std::make_shared<const assets::MeshAnimationData>();
  AnimSet out;
  out.bone_names.reserve(data->bones.size());
  for (const assets::AnimBone& bone : data->bones) out.bone_names.push_back(lowered_name(package, bone.name));
  out.sequences.reserve(data->sequences.size());
  for (std::size_t k = 0; k < data->sequences.size(); ++k) {
    const assets::AnimSequence& sequence = data->sequences[k];
    const auto frames = static_cast<std::int32_t>(sequence.frame_count);
    // Sequence k plays move k. Frame counts below 2 are stored as 1, which keeps the count usable
    // as a divisor.
    out.sequences.push_back({lowered_name(package, sequence.name), k, frames < 2 ? 1 : frames, sequence.rate});
    // When names repeat, the later sequence wins the index, while the earlier one stays in the
    // list and can still be reached by number.
    out.sequence_index.insert_or_assign(out.sequences.back().name, k);
  }
  // Moved last, because the loops above still read through the pointer.
  out.data = std::move(data);
  return out;
}

std::optional<std::size_t> find_name_ci(const AnimSet& set, std::string_view name) {
  if (set.sequence_index.empty()) return std::nullopt;
  const auto found = set.sequence_index.find(core::ascii_lower(name));
  if (found == set.sequence_index.end()) return std::nullopt;
  return found->second;
}

// Only the wanted name is lowered, so `names` must already be lower case: a stored "Arm" is never
// found. The first match wins, unlike in find_name_ci.
std::optional<std::size_t> name_eq_ci(std::span<const std::string> names, std::string_view name) {
  const std::string lowered = core::ascii_lower(name);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == lowered) return i;
  }
  return std::nullopt;
}

// Gives one slot per mesh bone, in mesh order. Animation bones {root, arm} and mesh bones {root,
// leg, arm} give 0, none, 1; the empty slot leaves the leg unsampled. Names are compared exactly,
// so both lists must be lowered beforehand.
BoneMap map_bone_names(std::span<const std::string> anim_bone_names, const SkeletalInstance& mesh) {
  BoneMap out;
  out.reserve(mesh.bone_names.size());
  for (const std::string& name : mesh.bone_names) {
    BoneSlot slot;
    for (std::size_t i = 0; i < anim_bone_names.size(); ++i) {
      if (anim_bone_names[i] == name) {
        slot = static_cast<std::uint32_t>(i);
        break;
      }
    }
    out.push_back(slot);
  }
  return out;
}

core::Mat4 actor_local_to_world(const assets::SkeletalMeshData& mesh) {
  const assets::LodMeshData& body = mesh.body;
  const core::Mat3 axes = core::rotator_to_matrix3(body.rot_origin.pitch, body.rot_origin.yaw, body.rot_origin.roll);
  const core::Vec3 x = core::Vec3{axes[0][0], axes[0][1], axes[0][2]} * body.scale.x;
  const core::Vec3 y = core::Vec3{axes[1][0], axes[1][1], axes[1][2]} * body.scale.y;
  const core::Vec3 z = core::Vec3{axes[2][0], axes[2][1], axes[2][2]} * body.scale.z;
  const core::Vec3 o = body.mesh_origin;
  // Moves the mesh origin to zero after scaling and rotation. With no rotation, a scale of 2 and
  // an origin of (0, 0, 10), the point (0, 0, 12) lands at (0, 0, 4).
  const core::Vec3 shift = -(x * o.x + y * o.y + z * o.z);
  return {{{x.x, x.y, x.z, 0.0f}, {y.x, y.y, y.z, 0.0f}, {z.x, z.y, z.z, 0.0f}, {shift.x, shift.y, shift.z, 1.0f}}};
}

// Scale is divided out of the columns first, so only their directions count. The square root is
// never negative, which keeps pitch within a quarter turn either way. An X column along (0, 1, 0)
// gives yaw 16384 and pitch 0.
Rotator matrix_to_rotator(const core::Mat4& m) {
  const core::Vec3 x = column_direction(m[0]);
  const core::Vec3 y = column_direction(m[1]);
  const core::Vec3 z = column_direction(m[2]);
  const float pitch = std::atan2(x.z, std::sqrt(x.x * x.x + x.y * x.y));
  const float yaw = std::atan2(x.y, x.x);
  const float roll = std::atan2(-y.z, z.z);
  return {radians_to_units(pitch), radians_to_units(yaw), radians_to_units(roll)};
}

std::string dump_anim_track(const AnimSet& set, std::size_t sequence, std::size_t track) {
  // An unknown sequence, absent data or a missing move gives an empty string, whereas a track
  // number past the end gives "no track", so the two cases can be told apart.
  if (sequence >= set.sequences.size() || !set.data) return "";
  const std::size_t motion = set.sequences[sequence].motion;
  if (motion >= set.data->moves.size()) return "";
  const assets::AnimMove& move = set.data->moves[motion];
  if (track >= move.tracks.size()) return "no track";
  const assets::AnimTrack& t = move.tracks[track];
  return fmt::format("flags {:#x} times {} rotations {} positions {} | rot first {} last {} | pos first {} last {}",
                     t.flags, t.times.size(), t.rotations.size(), t.positions.size(),
                     rotation_key_text(t.rotations, false), rotation_key_text(t.rotations, true),
                     position_key_text(t.positions, false), position_key_text(t.positions, true));
}

}  // namespace qv7::anim
