#include "world/nav/sight.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "core/env.h"
#include "script/state.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/collision/collision_trace.h"
#include "world/lib/class_query.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {

using script::ObjId;
using script::Value;
using script::Vm;

namespace {

constinit core::CachedSwitch see_debug_switch{"QV7_SEE_DEBUG"};
// The pass runs on frames that are multiples of this.
constexpr std::uint64_t kSightPeriod = 5;
// The probe-mask bit that lets a state hear SeePlayer.
constexpr std::uint64_t kSeePlayerProbeBit = std::uint64_t{1} << 40;
// The eye stands this part of the collision height above the location,
// kept within the bounds below.
constexpr float kEyeHeightScale = 0.8f;
constexpr float kEyeHeightMin = 4.0f;
constexpr float kEyeHeightMax = 30.0f;
// Points nearer the eye than this are not seen.
constexpr float kSightMinDistance = 1.0f;
// A PeripheralVision at or above this sees all around.
constexpr float kAllAroundVision = 0.99f;
// Rotator units to radians, as two factors applied in this order.
constexpr float kTwoPi = 6.2831855f;
constexpr float kPerTurnUnit = 1.5258789e-05f;

float sight_number(Vm& vm, ObjId actor, script::NameText name) {
  return script::arg_float(property_ref(vm, actor, name));
}

bool is_number_value(const Value& v) {
  return v.is(script::ValueTag::Byte) || v.is(script::ValueTag::Int) || v.is(script::ValueTag::Bool) ||
         v.is(script::ValueTag::Float);
}

// Whether the player's pawn can be seen at all: alive and not hidden.
bool player_pawn_visible(Vm& vm, ObjId pawn) {
  const Value& health_value = property_ref(vm, pawn, "Health");
  const std::int32_t health = script::arg_int(health_value);
  const bool hidden = script::arg_bool(property_ref(vm, pawn, "bHidden"));
  if (is_number_value(health_value) && health > 0 && !hidden) return true;
  if (see_debug_switch.present()) {
    std::fputs(fmt::format("see: player pawn health {} hidden {}\n", health, hidden).c_str(), stderr);
  }
  return false;
}

// A state's mask decides whether its controller may see; no state, no mask.
bool state_mask_allows(Vm& vm, ObjId controller) {
  const script::ScriptObject& record = vm.db.objects.at(controller);
  const std::optional<script::EntryIndex> state = record.live_state();
  if (!state) return true;
  const script::ClassDbEntry& state_entry = vm.db.entry(*state);
  const std::uint64_t class_probe = record.class_entry ? vm.db.entry(*record.class_entry).probe_mask : 0;
  const std::uint64_t mask = (state_entry.probe_mask | class_probe) & state_entry.ignore_mask;
  if (see_debug_switch.present()) {
    std::fputs(fmt::format("see: state {} mask {:#x}\n", vm.db.name_text_or_bad(state_entry.name), mask).c_str(),
               stderr);
  }
  return (mask & kSeePlayerProbeBit) != 0;
}

}  // namespace

bool can_see(Vm& vm, std::span<const core::Vec3> points, ObjId viewer) {
  const core::Vec3 location = get_float_vector_property(vm, viewer, "Location");
  const float eye_height = std::clamp(sight_number(vm, viewer, "CollisionHeight") * kEyeHeightScale,
                                      kEyeHeightMin, kEyeHeightMax);
  const core::Vec3 eye = location + core::Vec3{0.0f, 0.0f, eye_height};
  const float radius = sight_number(vm, viewer, "SightRadius");
  const float vision = sight_number(vm, viewer, "PeripheralVision");
  const float yaw = static_cast<float>(get_int_vector_property(vm, viewer, "Rotation").yaw) * kTwoPi * kPerTurnUnit;
  const CollisionWorld& collision = world_of(vm).collision;

  for (const core::Vec3& point : points) {
    const core::Vec3 d = point - eye;
    const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Written so that a NaN distance (a non-finite location) is never seen.
    if (!(dist >= kSightMinDistance && dist <= radius)) continue;
    if (vision < kAllAroundVision) {
      const float dot = std::cos(yaw) * d.x / dist + std::sin(yaw) * d.y / dist;
      if (vision > dot) continue;
    }
    if (!collision_trace(collision, eye, point, core::Vec3{}, std::nullopt, false).hit()) return true;
  }
  return false;
}

void see_player_pass(Vm& vm) {
  World& world = world_of(vm);
  if (world.frame_count % kSightPeriod != 0) return;
  const std::optional<ObjId> player = world.player_controller;
  if (!player) return;
  const std::optional<ObjId> player_pawn = script::arg_object(property_ref(vm, *player, "Pawn"));
  if (!player_pawn || !player_pawn_visible(vm, *player_pawn)) return;

  const std::optional<script::EntryIndex> controller_class = vm.db.find_class_by_name("Controller");
  const std::optional<script::Name> see_player = vm.db.find_name("SeePlayer");
  if (!controller_class || !see_player) return;

  const core::Vec3 player_at = get_float_vector_property(vm, *player_pawn, "Location");
  const float player_height = sight_number(vm, *player_pawn, "CollisionHeight");
  const std::array<core::Vec3, 2> targets = {player_at,
                                             player_at + core::Vec3{0.0f, 0.0f, player_height * kEyeHeightScale}};

  const std::vector<ObjId> actors = world.actors;
  for (const ObjId actor : actors) {
    if (vm.db.objects.at(actor).destroyed || actor == *player) continue;
    if (!object_is_a(vm, actor, controller_class)) continue;
    if (!script::find_object_function(vm, actor, std::nullopt, *see_player)) continue;
    const std::optional<ObjId> pawn = script::arg_object(property_ref(vm, actor, "Pawn"));
    if (!pawn || !state_mask_allows(vm, actor) || *pawn == *player_pawn) continue;
    if (can_see(vm, targets, *pawn)) call_event(vm, actor, "SeePlayer", {Value::of_object(*player_pawn)});
  }
}

}  // namespace qv7::world
