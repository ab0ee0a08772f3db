#pragma once
// The small records of the animation library that other layers keep in
// their own tables (an actor's channels, its bone rotations, the caches of
// sets and bone maps), without the pose library's headers.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv7::anim {

struct AnimSet;
struct SkeletalInstance;

// Built once per animation object and shared; never changed afterwards.
using SharedAnimSet = std::shared_ptr<const AnimSet>;

// Per mesh bone, in bone order, the animation bone (and track) that drives
// it, or none.
using BoneSlot = std::optional<std::uint32_t>;
using BoneMap = std::vector<BoneSlot>;

// A sequence at a frame position (0 to its frame count); no sequence is the
// reference pose.
struct PoseSource {
  std::optional<std::size_t> sequence{};
  float time = 0.0f;
  bool looping = false;
  bool operator==(const PoseSource&) const = default;
};

// A bone turned by a rotator (rotator units), weighted by alpha. An actor
// holds at most one per bone name.
struct BoneRotationOverride {
  std::string bone{};
  std::int32_t pitch = 0;
  std::int32_t yaw = 0;
  std::int32_t roll = 0;
  float alpha = 0.0f;
  bool operator==(const BoneRotationOverride&) const = default;
};

}  // namespace qv7::anim
