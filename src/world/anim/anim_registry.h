#pragma once
// The animation side tables of the running level (World::anim): each
// actor's channels, the shared animation sets and idle poses, the bone maps,
// the bone attachments, the FinishAnim waits and the notifies.
//
// Script actors do not carry their playback in script properties: the
// World keeps one ActorAnimState per actor, with numbered channels.
// Channel 0 is the actor's main sequence (AnimSequence, AnimFrame and
// AnimRate describe it); higher channels are layers blended over it.
//
// Entries of states, anim_sets, idle_poses, bone_maps, mesh_animations and
// notifies are never removed while the World lives, so the identity of a
// shared set (the key of bone_maps and notifies) is never reused.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "anim/anim_types.h"
#include "core/fast_hash.h"
#include "core/paged_map.h"
#include "script/ids.h"

namespace qv7::world {

struct IdlePoseMesh;

// An actor attached to a bone of its base: the base it was attached to and
// the bone's name.
struct BoneAttachment {
  script::ObjId base;
  script::Name bone;
};

// Channel numbers come from script: only channels below this exist, so a
// large number cannot make an actor's channel list grow without end.
inline constexpr std::size_t kMaxAnimChannels = 256;
// Bone turns an actor keeps at most (bone names come from script; a
// skeleton has some dozens of bones), and FinishAnim waits the level keeps
// at most (outside state code a script can start them in a loop, and a
// channel that never ends never releases them).
inline constexpr std::size_t kMaxBoneRotations = 256;
inline constexpr std::size_t kMaxFinishWaits = 65536;

struct AnimChannel {
  std::optional<std::size_t> sequence{};  // index into the actor's AnimSet
  // The pose the channel blends from while it tweens.
  std::optional<anim::PoseSource> tween_from{};
  // Used as a layer, the channel only moves this bone and its descendants.
  std::optional<std::string> blend_bone{};
  float frame = 0.0f;  // 0 to the sequence's frame count
  float rate = 0.0f;   // frames per second: the script's rate times the sequence's
  float blend_alpha = 1.0f;   // current weight as a layer
  float blend_target = 1.0f;  // the weight blend_alpha moves toward
  float blend_rate = 0.0f;    // per second; 0 or less jumps to the target
  float tween_time = 0.0f;    // seconds
  float tween_elapsed = 0.0f;
  bool looping = false;
  bool playing = false;  // the frame position advances
  // The weights are managed explicitly: a layer that ends keeps them.
  bool keep_blend = false;
  // Only tweens into its sequence and ends when the tween completes.
  bool tween_only = false;
  bool notify_disabled = false;  // no notifies and no AnimEnd
};

struct ActorAnimState {
  std::vector<AnimChannel> channels;  // position = channel number
  std::vector<anim::BoneRotationOverride> bone_rotations;
  anim::SharedAnimSet anim_data;  // null until resolved (actor_anim_data)
  std::uint32_t notify_channel = 0;  // the channel whose notify was raised last
  // The pawn movement animations' bookkeeping.
  float last_yaw = 0.0f;
  std::uint8_t last_physics = 0;
  bool movement_ready = false;
  bool last_walking_physics = false;
  bool last_crouched = false;
  bool last_walking = false;
  bool was_moving = false;
};

// The named latent wait of FinishAnim, which the channel advance completes.
inline constexpr std::string_view kAnimLatentWait = "anim";

// `waiter`'s latent FinishAnim, waiting for `channel` of `actor` to end.
struct FinishAnimWait {
  script::ObjId waiter;
  script::ObjId actor;
  std::uint32_t channel = 0;
  bool operator==(const FinishAnimWait&) const = default;
};

// A script function called when a sequence crosses `time` (a fraction of
// the sequence, 0 to 1).
struct AnimNotify {
  float time = 0.0f;
  script::Name name;
};

// A shared set's identity: its address, which stays its own while the World
// keeps every set in anim_sets.
using AnimSetIdentity = const anim::AnimSet*;

struct BoneMapKey {
  script::ObjId mesh;
  AnimSetIdentity set = nullptr;
  bool operator==(const BoneMapKey&) const = default;
};

struct NotifyKey {
  AnimSetIdentity set = nullptr;
  std::size_t sequence = 0;
  bool operator==(const NotifyKey&) const = default;
};

struct AnimKeyHash {
  std::size_t operator()(const BoneMapKey& key) const {
    return core::FastHash{}(std::pair<std::uint32_t, std::uintptr_t>(
        key.mesh.index, reinterpret_cast<std::uintptr_t>(key.set)));
  }
  std::size_t operator()(const NotifyKey& key) const {
    return core::FastHash{}(std::pair<std::uintptr_t, std::size_t>(
        reinterpret_cast<std::uintptr_t>(key.set), key.sequence));
  }
};

struct AnimRegistry {
  template <class T>
  using ByObject = std::unordered_map<script::ObjId, T, script::IdHash>;

  // Paged by actor: the tick reads every actor's state on every step.
  core::PagedMap<script::ObjId, ActorAnimState> states;
  // Per animation object its set; null is a remembered failure.
  ByObject<anim::SharedAnimSet> anim_sets;
  // Per mesh object its idle pose; null is a remembered failure.
  ByObject<std::shared_ptr<const IdlePoseMesh>> idle_poses;
  std::unordered_map<BoneMapKey, std::shared_ptr<const anim::BoneMap>, AnimKeyHash> bone_maps;
  // The one attachment table: per attached actor its base and bone.
  ByObject<BoneAttachment> bone_attachments;
  std::vector<FinishAnimWait> finish_waits;
  std::unordered_map<NotifyKey, std::vector<AnimNotify>, AnimKeyHash> notifies;
  // Per mesh object whose export was read: the object of its default
  // animation, or none when it is not a skeletal mesh or that reference
  // does not resolve. Package data never changes, so an actor whose mesh
  // gives no set does not read the package again on every lookup.
  ByObject<std::optional<script::ObjId>> mesh_animations;
};

}  // namespace qv7::world
