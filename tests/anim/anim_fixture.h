#pragma once
// Small skeletons and animations for the pose library's tests: a name table,
// a three-bone mesh (Root, Spine, Head) and one-track animations made to
// order, with positions that tell which keys were blended.

#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "anim/pose.h"
#include "anim/skeleton.h"
#include "package/package.h"

namespace qv7::anim::testing {

inline constexpr float kHalfTurnDegrees = 180.0f;

// A package that only carries a name table: entry 0 "None", then `names`.
inline package::Package names_package(std::initializer_list<const char*> names) {
  package::Package p;
  p.names.push_back({"None", 0});
  for (const char* n : names) p.names.push_back({n, 0});
  return p;
}

// The rotation by `degrees` about Z as a quaternion.
inline Quat z_turn(float degrees) {
  const float half = degrees * 3.14159265f / 360.0f;
  return {0.0f, 0.0f, std::sin(half), std::cos(half)};
}

inline assets::Vec4 vec4_of(Quat q) { return {q.x, q.y, q.z, q.w}; }

// A track whose key k sits at times[k] with position (10·k, 0, 0) and the
// identity rotation; fewer positions or rotations when asked.
inline assets::AnimTrack key_track(std::vector<float> times, std::size_t positions, std::size_t rotations) {
  assets::AnimTrack t;
  t.times = std::move(times);
  for (std::size_t k = 0; k < positions; ++k) t.positions.push_back({10.0f * static_cast<float>(k), 0, 0});
  for (std::size_t k = 0; k < rotations; ++k) t.rotations.push_back({0, 0, 0, 1});
  return t;
}

inline assets::AnimTrack key_track(std::vector<float> times) {
  const std::size_t n = times.empty() ? 1 : times.size();
  return key_track(std::move(times), n, n);
}

// One key: `position` and `rotation`.
inline assets::AnimTrack still_track(core::Vec3 position, Quat rotation = {}) {
  assets::AnimTrack t;
  t.times = {0.0f};
  t.positions = {position};
  t.rotations = {vec4_of(rotation)};
  return t;
}

struct SequenceSpec {
  std::int32_t name = 0;  // name index
  std::uint32_t frames = 1;
  float rate = 30.0f;
  float track_time = 1.0f;
  std::vector<assets::AnimTrack> tracks{};  // track k drives animation bone k
};

inline std::shared_ptr<const assets::MeshAnimationData> animation_data(std::vector<std::int32_t> bones,
                                                                        std::vector<SequenceSpec> sequences) {
  auto data = std::make_shared<assets::MeshAnimationData>();
  for (std::int32_t b : bones) data->bones.push_back({b, 0, 0});
  for (SequenceSpec& s : sequences) {
    assets::AnimMove move;
    move.track_time = s.track_time;
    move.tracks = std::move(s.tracks);
    data->moves.push_back(std::move(move));
    assets::AnimSequence seq;
    seq.name = s.name;
    seq.frame_count = s.frames;
    seq.rate = s.rate;
    data->sequences.push_back(std::move(seq));
  }
  return data;
}

// A set with one bone and one sequence over `track`.
inline AnimSet one_track_set(assets::AnimTrack track, float track_time, std::uint32_t frames) {
  const package::Package names = names_package({"Root", "Seq"});
  return build_skeletal_instance(animation_data({1}, {{.name = 2, .frames = frames, .track_time = track_time,
                                                       .tracks = {std::move(track)}}}),
                                 names);
}

// Root at the origin, Spine 10 above it (stored with a quaternion of
// length 2), Head 5 above the Spine.
inline assets::SkeletalMeshData three_bone_mesh() {
  assets::SkeletalMeshData mesh;
  mesh.ref_bones = {
      {.name = 1, .orientation = {0, 0, 0, 1}, .position = {0, 0, 0}, .parent = -1},
      {.name = 2, .orientation = {0, 0, 0, 2}, .position = {0, 0, 10}, .parent = 0},
      {.name = 3, .orientation = {0, 0, 0, 1}, .position = {0, 0, 5}, .parent = 1},
  };
  mesh.points = {{0, 0, 0}, {0, 0, 10}, {0, 0, 15}, {1, 2, 3}};
  mesh.influences = {{1.0f, 0, 0}, {0.5f, 1, 1}, {0.5f, 1, 0}, {1.0f, 2, 2}};
  return mesh;
}

// Names shared by the mesh and the animations: 1 Root, 2 Spine, 3 Head,
// 4 Tail, then sequence names.
inline package::Package skeleton_names() {
  return names_package({"Root", "Spine", "Head", "Tail", "Idle", "Walk", "walk", "Layer"});
}

inline core::Vec3 translation_of(const BoneMatrix& m) { return {m[3][0], m[3][1], m[3][2]}; }

inline bool all_finite(const std::vector<BoneMatrix>& matrices) {
  for (const BoneMatrix& m : matrices) {
    for (const auto& column : m) {
      for (float v : column) {
        if (!std::isfinite(v)) return false;
      }
    }
  }
  return true;
}

}  // namespace qv7::anim::testing
