#pragma once
// The run-time records of a skeletal mesh (SkeletalInstance) and of a
// skeletal animation (AnimSet), built once per asset from its decoded native
// data and then shared; the name lookups that link them (a sequence by
// name, a bone by name, the BoneMap from a mesh's bones to an animation's
// tracks); a mesh's own placement; a matrix back to a rotator; and a line
// describing one animation track.
//
// Bone and sequence names are stored ASCII-lower-cased ('A' to 'Z' only) and
// every query is lower-cased the same way, then compared byte for byte.
//
//   SkeletalInstance mesh = build_mesh_instance(skeletal, package);
//   auto set = std::make_shared<const AnimSet>(build_skeletal_instance(std::move(data), package));
//   BoneMap map = map_bone_names(set->bone_names, mesh);
//   std::optional<std::size_t> walk = find_name_ci(*set, "Walk");

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "anim/anim_types.h"
#include "anim/quaternion.h"
#include "assets/mesh_animation.h"
#include "assets/skeletal_mesh.h"
#include "core/keyed_hash.h"
#include "core/mat4.h"
#include "core/vec3.h"

namespace qv7::package {
struct Package;
}

namespace qv7::anim {

// One bone of a pose: its rotation and its translation relative to its
// parent.
struct RefBonePose {
  Quat rotation;
  core::Vec3 translation;
  bool operator==(const RefBonePose&) const = default;
};

// Four columns; a point p goes to M·(p, 1).
using BoneMatrix = core::Mat4;

// Pitch, yaw and roll in rotator units (65536 to a turn).
using Rotator = assets::MeshRotation;

struct SkeletalInstance {
  std::vector<std::string> bone_names;  // lower-cased, in bone order
  // Each bone's parent; the package's values of 0 or below are stored as 0,
  // so the root hangs from bone 0 (which never takes a parent).
  std::vector<std::uint32_t> parents;
  std::vector<RefBonePose> ref_pose;  // orientations normalised
  std::vector<BoneMatrix> inverse_bind;  // inverse of each reference-pose bone matrix
  bool keep_root_rotation = true;
};

struct SequenceInfo {
  std::string name;  // lower-cased
  std::size_t motion = 0;  // index of its keys among the animation's moves
  std::int32_t frames = 1;  // at least 1
  float rate = 0.0f;  // frames per second
  bool operator==(const SequenceInfo&) const = default;
};

struct AnimSet {
  // Lower-cased; the position of a name is also its track's index in every move.
  std::vector<std::string> bone_names;
  std::vector<SequenceInfo> sequences;
  // The decoded record, shared rather than copied: its moves hold every key.
  std::shared_ptr<const assets::MeshAnimationData> data;
  // Lower-cased name to sequence; of two sequences named alike, the later.
  core::KeyedTextMap<std::size_t> sequence_index;
};

// `package` supplies the name table ("<bad name>" for an index outside it).
SkeletalInstance build_mesh_instance(const assets::SkeletalMeshData& mesh,
                                     const package::Package& package);
// Takes the decoded record over (null counts as an empty animation).
AnimSet build_skeletal_instance(std::shared_ptr<const assets::MeshAnimationData> data,
                                const package::Package& package);

std::optional<std::size_t> find_name_ci(const AnimSet& set, std::string_view name);
// The first entry of `names` (lower-cased already) equal to `name` lower-cased.
std::optional<std::size_t> name_eq_ci(std::span<const std::string> names, std::string_view name);
// For each bone of the instance, the first animation bone of the same name.
BoneMap map_bone_names(std::span<const std::string> anim_bone_names, const SkeletalInstance& mesh);

// The mesh's own placement, applied to its points and bone matrices before
// anything else places them: a point p goes to R·S·(p − O), with the mesh's
// scale S, origin O and rotation origin R (core::rotator_to_matrix3).
core::Mat4 actor_local_to_world(const assets::SkeletalMeshData& mesh);

// The rotator of a matrix's first three columns (each normalised; one of
// zero or non-finite length counts as (0, 0, 0)): pitch from X's height,
// yaw from X's direction, roll from Y's and Z's heights, each rounded to the
// nearest unit, halves away from zero, NaN to 0.
Rotator matrix_to_rotator(const core::Mat4& m);

// "flags 0x.. times N rotations N positions N | rot first (..) last (..) |
// pos first (..) last (..)" for one track of a sequence's move; "" when the
// sequence or its move does not exist, "no track" past the move's tracks.
std::string dump_anim_track(const AnimSet& set, std::size_t sequence, std::size_t track);

}  // namespace qv7::anim
