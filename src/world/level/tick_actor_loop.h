#pragma once
// The tick's per-actor steps. Everything the loop needs is settled once per
// tick before it starts (the slots it reads, the classes it asks about, the
// far throttle's reference point), so each actor costs no lookups by name
// beyond its events.

#include <cstdint>
#include <optional>
#include <span>

#include "core/vec3.h"
#include "script/ids.h"
#include "script/property_type.h"
#include "world/actors/collision_name_ids.h"
#include "world/level/tick_profiling.h"
#include "world/lib/property_slot.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Beyond these distances from the player's pawn a throttled actor runs on
// one frame in two, and one in four.
inline constexpr float kThrottleInnerDistance = 900.0f;
inline constexpr float kThrottleOuterDistance = 1800.0f;
inline constexpr std::uint32_t kThrottleInnerMask = 1;
inline constexpr std::uint32_t kThrottleOuterMask = 3;

// The shortest period of a looping timer, so that a rate of 0 still moves
// its countdown forward.
inline constexpr float kMinTimerPeriod = 0.0001f;

struct ActorLoop {
  float dt = 0.0f;
  std::uint64_t frame_count = 0;
  bool odd_frame = false;
  PropertySlot ticked_slot;
  PropertySlot life_span_slot;
  PropertySlot static_slot;
  std::optional<script::EntryIndex> controller_class;
  std::optional<script::ObjId> player_controller;
  bool profile = false;
  ProfileMark mark{};
  bool tick_statics = false;
  // The player's pawn's location while the far throttle is in force.
  std::optional<core::Vec3> throttle_reference;
  // The collision slots the physics step reads.
  CollisionNameIds collision_ids;
};

// The loop's settings for this tick, read from the attached World.
ActorLoop actor_loop_setup(script::Vm& vm, float dt, bool profile);

// Runs every actor of the tick's copy of the actor list through its steps.
void run_actor_loop(script::Vm& vm, ActorLoop& loop, std::span<const script::ObjId> actors);

// The far throttle's mask for a distance from the player's pawn: 0 when the
// actor runs every frame (a distance that is not a number included).
std::uint32_t far_throttle_mask(float distance);

}  // namespace qv7::world
