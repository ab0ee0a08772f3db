#include "world/physics/mover_physics.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/env.h"
#include "core/numeric.h"
#include "core/vec3.h"
#include "script/objects.h"
#include "script/state.h"
#include "script/value.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "script/vm_access.h"
#include "world/actors/bases.h"
#include "world/collision/actor_readings.h"
#include "world/collision/collision_world.h"
#include "world/lib/property_access.h"
#include "world/physics/based_movement.h"
#include "world/physics/model_placement.h"
#include "world/physics/mover_encroach.h"
#include "world/physics/movement_primitives.h"

namespace qv7::world {

using script::Rotator;
using script::Value;
using script::Vm;

namespace {

// A diagnostic switch, read once (core/env.h).
constinit core::CachedSwitch mover_log_switch{"QV7_MOVER_LOG"};

// The glide type that eases in and out.
constexpr std::uint8_t kGlideSmooth = 1;

// Element `index` of a fixed-array property. An index past the declared
// array reads as an element past the object's values does (Empty), so no
// property declared after the array is ever read as a key.
const Value& fixed_array_element(Vm& vm, ObjId object, script::NameText name, std::uint8_t index) {
  const std::optional<script::EntryIndex> cls = vm.db.objects.at(object).class_entry;
  if (!cls) return empty_value();
  const script::PropertyRecord* record = vm.db.entry_property(*cls, vm.db.intern_name(name));
  if (record == nullptr || index >= record->array_dim) return empty_value();
  return property_slot_ref(vm, object, PropertySlot{true, record->slot + index});
}

Rotator rotator_of(Vm& vm, ObjId actor, script::NameText name) {
  return get_int_vector_property(vm, actor, name);
}

// The pose the move reaches at `progress`.
struct MoverPose {
  Vec3 location;
  Rotator rotation;
  Vec3 key_location;
};

MoverPose pose_at(Vm& vm, ObjId mover, float alpha, float progress) {
  const std::uint8_t key = script::arg_byte(property_ref(vm, mover, "KeyNum"));
  const Vec3 old_pos = actor_vector(vm, mover, "OldPos");
  const Vec3 key_pos = actor_vector(vm, mover, "BasePos") + script::arg_vector(fixed_array_element(vm, mover, "KeyPos", key));
  const Rotator old_rot = rotator_of(vm, mover, "OldRot");
  const Rotator base_rot = rotator_of(vm, mover, "BaseRot");
  const Rotator key_rot = script::arg_rotator(fixed_array_element(vm, mover, "KeyRot", key));
  const bool shortest = actor_truth(vm, mover, "bUseShortestRotation");

  MoverPose pose{old_pos + (key_pos - old_pos) * progress, {}, key_pos};
  if (shortest && alpha >= 1.0f) {
    // At the key the rotation is the key's exactly, whatever small turn the
    // shortest-way rule held back on the way.
    pose.rotation = {core::wrapping_add(core::low_16_bits(base_rot.pitch), key_rot.pitch),
                     core::wrapping_add(core::low_16_bits(base_rot.yaw), key_rot.yaw),
                     core::wrapping_add(core::low_16_bits(base_rot.roll), key_rot.roll)};
  } else {
    pose.rotation = {interpolate_rotation_axis(old_rot.pitch, base_rot.pitch, key_rot.pitch, progress, shortest),
                     interpolate_rotation_axis(old_rot.yaw, base_rot.yaw, key_rot.yaw, progress, shortest),
                     interpolate_rotation_axis(old_rot.roll, base_rot.roll, key_rot.roll, progress, shortest)};
  }
  return pose;
}

bool differs(Vec3 a, Vec3 b) { return !(a.x == b.x && a.y == b.y && a.z == b.z); }

// The script's veto: an actor still in the way after the pushes is asked
// about in list order, and the first true answer blocks the move.
bool move_vetoed(Vm& vm, ObjId mover, const std::vector<ObjId>& in_the_way) {
  for (const ObjId u : in_the_way) {
    const std::vector<ObjId> now = mover_encroach(vm, mover);
    if (std::find(now.begin(), now.end(), u) == now.end()) continue;
    if (script::arg_bool(call_event(vm, mover, "EncroachingOn", {Value::of_object(u)}))) return true;
  }
  return false;
}

void log_first_move(Vm& vm, ObjId mover) {
  if (!mover_log_switch.present()) return;
  script::push_script_log_uncapped(vm, fmt::format("mover {} moves with {} riders", script::object_name(vm.db, mover),
                                                   based_actors(vm, mover).size()));
}

void reach_key(Vm& vm, ObjId mover, float rate, const MoverPose& pose) {
  set_property(vm, mover, "bInterpolating", Value::of_bool(false));
  script::complete_latent_wait(vm, mover);
  const Vec3 velocity = actor_vector(vm, mover, "Velocity");
  const float climb = rate * (pose.key_location.z - actor_vector(vm, mover, "OldPos").z);
  // A NaN climb fails the comparison and leaves z alone.
  const float z = climb > velocity.z ? climb : velocity.z;
  set_property(vm, mover, "Velocity", Value::vector(velocity.x, velocity.y, z));
  (void)call_event(vm, mover, "KeyFrameReached");
}

}  // namespace

std::int32_t interpolate_rotation_axis(std::int32_t old_member, std::int32_t base_member, std::int32_t key_member,
                                       float progress, bool shortest) {
  std::int32_t turn = core::wrapping_sub(core::wrapping_add(base_member, key_member), old_member);
  if (shortest) {
    turn = static_cast<std::int16_t>(turn);
    if (std::abs(turn) < kMinShortestTurn) turn = 0;
  }
  return core::float_to_int_saturating(static_cast<float>(old_member) + static_cast<float>(turn) * progress);
}

void phys_mover(Vm& vm, ObjId mover, float seconds) {
  if (!actor_truth(vm, mover, "bInterpolating")) return;
  const Vec3 start = actor_vector(vm, mover, "Location");
  bool first = actor_number(vm, mover, "PhysAlpha") <= 0.0f;
  float remaining = seconds;

  for (int substep = 0; substep < kMaxMoverSubsteps; ++substep) {
    if (!actor_truth(vm, mover, "bInterpolating") || !(remaining > 0.0f)) break;
    const float rate = actor_number(vm, mover, "PhysRate");
    const float alpha0 = actor_number(vm, mover, "PhysAlpha");
    const float raw = remaining * rate + alpha0;
    const float alpha = std::min(raw, 1.0f);
    const float progress = script::arg_byte(property_ref(vm, mover, "MoverGlideType")) == kGlideSmooth
                               ? alpha * alpha * (3.0f - 2.0f * alpha)
                               : alpha;
    const MoverPose pose = pose_at(vm, mover, alpha, progress);
    const Vec3 from = actor_vector(vm, mover, "Location");
    const Rotator from_rotation = rotator_of(vm, mover, "Rotation");

    pose_actor(vm, mover, pose.location, pose.rotation);
    const std::vector<ObjId> in_the_way = mover_encroach(vm, mover);
    pose_actor(vm, mover, from, from_rotation);
    const float leftover = raw > 1.0f ? remaining * (raw - 1.0f) / (raw - alpha0) : 0.0f;

    const Vec3 push = pose.location - from;
    for (const ObjId actor : in_the_way) {
      // The push and up to two slides along what the actor meets.
      Vec3 slide = push;
      (void)move_smooth(vm, actor, slide);
    }
    pose_actor(vm, mover, pose.location, pose.rotation);

    if (move_vetoed(vm, mover, in_the_way)) {
      // The move is tried again next step; the pushes stand.
      pose_actor(vm, mover, from, from_rotation);
      break;
    }
    for (const ObjId actor : mover_encroach(vm, mover)) {
      (void)call_event(vm, actor, "EncroachedBy", {Value::of_object(mover)});
    }
    move_attached_actors(vm, mover, from, pose.location - from, from_rotation, pose.rotation);
    if (first && differs(pose.location, from)) {
      log_first_move(vm, mover);
      first = false;
    }
    set_property(vm, mover, "PhysAlpha", Value::of_float(alpha));
    if (alpha >= 1.0f) reach_key(vm, mover, rate, pose);

    // A KeyFrameReached that restarts a move without resetting PhysAlpha
    // leaves as much time as before: stop rather than spin.
    if (!(leftover < remaining)) break;
    remaining = leftover;
  }

  if (seconds > 0.0f) {
    const Vec3 moved = actor_vector(vm, mover, "Location") - start;
    set_property(vm, mover, "Velocity", Value::vector(moved.x / seconds, moved.y / seconds, moved.z / seconds));
  }
}

}  // namespace qv7::world
