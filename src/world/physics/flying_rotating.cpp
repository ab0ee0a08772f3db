/*
 * Advances an actor by one time step of flight, spin or yaw turning. Flight stores the new
 * Velocity and then moves by it through move_smooth. Spin works out the new rotation, writes it,
 * re-places the actor's collision model and last carries the riders, in that order because the
 * model is placed by the stored Rotation. State lives in the actors' properties, so nothing is
 * kept here between calls.
 */
#include "world/physics/flying_rotating.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/numeric.h"
#include "core/vec3.h"
#include "script/value_readers.h"
#include "world/collision/actor_readings.h"
#include "world/lib/property_access.h"
#include "world/lib/rotator_units.h"
#include "world/physics/based_movement.h"
#include "world/physics/model_placement.h"
#include "world/physics/movement_primitives.h"

namespace qv7::world {

using script::Rotator;
using script::Value;
using script::Vm;

namespace {

constexpr std::size_t kRotatorMembers = 3;
// The slowest turn toward a desired yaw, in units per step.
constexpr std::int32_t kMinTurnStep = 2;

// Must hold before members are read by index, since the helpers below do not check the count.
bool is_rotator_struct(const Value& v) {
  return v.is(script::ValueTag::Struct) && v.member_count() == kRotatorMembers;
}

// The members of a rotator struct (is_rotator_struct holds).
std::array<Value, kRotatorMembers> members_of(const Value& v) {
  return {v.member(0), v.member(1), v.member(2)};
}

Rotator rotator_of_members(std::span<const Value> m) {
  return {script::arg_int(m[0]), script::arg_int(m[1]), script::arg_int(m[2])};
}

}  // namespace

// The old velocity keeps 1 - 5 * seconds of itself: half at 0.1 s and nothing from 0.2 s on, where
// the lower bound of 0 stops a long step from reversing it.
void phys_flying(Vm& vm, ObjId actor, float seconds) {
  const Vec3 acceleration = actor_vector(vm, actor, "Acceleration");
  const Vec3 velocity = actor_vector(vm, actor, "Velocity");
  const float top_speed = std::max(actor_number(vm, actor, "AirSpeed"), 1.0f);
  const float damping = std::max(1.0f - kFlyingDamping * seconds, 0.0f);
  Vec3 v = acceleration * seconds + velocity * damping;
  const float speed = core::vec_length(v);
  // Scaling keeps the direction. The division is reached only with a speed above top_speed, which
  // is at least 1, so it never divides by zero.
  if (speed > top_speed) v = v * (top_speed / speed);
  // Stored before the move, so script run by a Bump during the sweep reads the new Velocity.
  set_property(vm, actor, "Velocity", script::vector_value(v));
  // Bumps come from the sweeps; flight raises no HitWall of its own.
  Vec3 move = v * seconds;
  (void)move_smooth(vm, actor, move);
}

std::vector<Value> collect_rotation_targets(std::span<const Value> rotation, std::span<const Value> rate,
                                            float seconds) {
  std::vector<Value> turned;
  for (std::size_t i = 0; i < kRotatorMembers; ++i) {
    // The conversion saturates, so a huge rate cannot overflow the integer. With a rotation of
    // 65000, a rate of 4000 and 0.5 s, the step is 2000 and the sum 67000 wraps to 1464.
    const std::int32_t step = core::float_to_int_saturating(static_cast<float>(script::arg_int(rate[i])) * seconds);
    turned.push_back(Value::of_int(core::low_16_bits(core::wrapping_add(script::arg_int(rotation[i]), step))));
  }
  return turned;
}

void phys_rotating(Vm& vm, ObjId actor, float seconds) {
  const Value rotation = get_property(vm, actor, "Rotation");
  const Value rate = get_property(vm, actor, "RotationRate");
  if (!is_rotator_struct(rotation) || !is_rotator_struct(rate)) return;
  const std::array<Value, kRotatorMembers> old_members = members_of(rotation);
  std::vector<Value> turned = collect_rotation_targets(old_members, members_of(rate), seconds);
  const Rotator old_rotation = rotator_of_members(old_members);
  // Read out before turned is moved into the property below.
  const Rotator new_rotation = rotator_of_members(turned);
  set_property(vm, actor, "Rotation", Value::of_struct(std::move(turned)));
  place_owned_mesh_model(vm, actor);
  // The pivot is the actor's own Location and the delta is zero, so riders get only the swing and
  // the turn.
  move_attached_actors(vm, actor, actor_vector(vm, actor, "Location"), {}, old_rotation, new_rotation);
}

void rotate_to_desired(Vm& vm, ObjId actor, float seconds) {
  if (!actor_truth(vm, actor, "bRotateToDesired")) return;
  const Value desired = get_property(vm, actor, "DesiredRotation");
  const Value rotation = get_property(vm, actor, "Rotation");
  const Value rate = get_property(vm, actor, "RotationRate");
  if (!is_rotator_struct(desired) || !is_rotator_struct(rotation) || !is_rotator_struct(rate)) return;
  const std::int32_t current = script::arg_int(rotation.member(1));
  // |INT_MIN| needs 64 bits.
  const auto speed = static_cast<float>(std::abs(std::int64_t{script::arg_int(rate.member(1))}));
  // The gap is first brought into 0 to 65535, then anything over half a turn becomes negative.
  // From 1000 to 60000 gives 59000, hence -6536, a turn downward through zero; exactly half a turn
  // stays positive.
  std::int32_t gap = core::low_16_bits(core::wrapping_sub(script::arg_int(desired.member(1)), current));
  if (gap > kHalfTurn) gap -= kFullTurn;
  std::int32_t step = core::float_to_int_saturating(seconds * speed);
  // Never stuck: a slow turner still turns a unit a step.
  if (step < kMinTurnStep) step = 1;
  // The clamp needs a positive step and prevents overshoot: a gap of 300 with a step of 500 turns
  // just 300 and lands on the desired yaw. Pitch and roll are written back as they were.
  const std::int32_t yaw = core::low_16_bits(core::wrapping_add(current, std::clamp(gap, -step, step)));
  set_property(vm, actor, "Rotation", Value::of_struct({rotation.member(0), Value::of_int(yaw), rotation.member(2)}));
}

}  // namespace qv7::world
