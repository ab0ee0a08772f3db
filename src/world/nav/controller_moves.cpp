#include "world/nav/controller_moves.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <variant>

#include "core/numeric.h"
#include "script/state.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {

using script::ObjId;
using script::Value;
using script::Vm;

namespace {

// Radians to rotator units (65536 to a turn).
constexpr float kUnitsPerRadian = 10430.378f;
// A yaw this many units or fewer off the desired one counts as reached.
constexpr std::int32_t kRotationTolerance = 2000;
constexpr std::int32_t kUnitsPerTurn = 65536;
constexpr std::uint8_t kPhysWalkingMode = 1;
constexpr std::uint8_t kPhysFallingMode = 2;
// Shorter aims than this (squared) leave the desired rotation alone.
constexpr float kMinAimSquared = 1e-4f;

std::optional<ObjId> controlled_pawn(Vm& vm, ObjId controller) {
  return script::arg_object(property_ref(vm, controller, "Pawn"));
}

// The controller's named wait, or empty when it waits for nothing or sleeps.
std::string_view named_wait(Vm& vm, ObjId controller) {
  const auto found = vm.latent_waits.find(controller);
  if (found == vm.latent_waits.end()) return {};
  const auto* other = std::get_if<script::LatentWait::Other>(&found->second.wait);
  return other ? other->event : std::string_view{};
}

std::int32_t rotator_units(float radians) {
  return core::low_16_bits(core::float_round_to_int_saturating(radians * kUnitsPerRadian));
}

}  // namespace

bool rotation_reached(Vm& vm, ObjId controller) {
  const std::optional<ObjId> pawn = controlled_pawn(vm, controller);
  if (!pawn) return true;
  const std::int32_t current = core::low_16_bits(get_int_vector_property(vm, *pawn, "Rotation").yaw);
  const std::int32_t wanted = core::low_16_bits(get_int_vector_property(vm, *pawn, "DesiredRotation").yaw);
  const std::int32_t diff = core::low_16_bits(core::wrapping_sub(wanted, current));
  return std::min(diff, kUnitsPerTurn - diff) <= kRotationTolerance;
}

void tick_controller_move(Vm& vm, ObjId controller, float) {
  if (named_wait(vm, controller) == "rotation" && rotation_reached(vm, controller)) {
    script::complete_latent_wait(vm, controller);
  }
  if (named_wait(vm, controller) == "landing") {
    const std::optional<ObjId> pawn = controlled_pawn(vm, controller);
    const bool falling = pawn && script::arg_byte(property_ref(vm, *pawn, "Physics")) == kPhysFallingMode;
    if (!falling) script::complete_latent_wait(vm, controller);
  }
}

void tick_controller_rotation(Vm& vm, ObjId controller) {
  if (world_of(vm).player_controller == controller) return;
  const std::optional<ObjId> pawn = controlled_pawn(vm, controller);
  if (!pawn) return;
  const core::Vec3 from = get_float_vector_property(vm, *pawn, "Location");

  core::Vec3 aim{};
  if (const std::optional<ObjId> focus = script::arg_object(property_ref(vm, controller, "Focus"))) {
    aim = get_float_vector_property(vm, *focus, "Location");
  } else {
    aim = get_float_vector_property(vm, controller, "FocalPoint");
    if (aim.x == 0.0f && aim.y == 0.0f && aim.z == 0.0f) {
      set_property(vm, controller, "Rotation", get_property(vm, *pawn, "Rotation"));
      return;
    }
  }

  const core::Vec3 d = aim - from;
  if (d.x * d.x + d.y * d.y + d.z * d.z > kMinAimSquared) {
    const std::int32_t yaw = rotator_units(std::atan2(d.y, d.x));
    const bool walking = script::arg_byte(property_ref(vm, *pawn, "Physics")) == kPhysWalkingMode;
    const std::int32_t pitch = walking ? 0 : rotator_units(std::atan2(d.z, std::sqrt(d.x * d.x + d.y * d.y)));
    set_property(vm, *pawn, "DesiredRotation",
                 Value::of_struct({Value::of_int(pitch), Value::of_int(yaw), Value::of_int(0)}));
  }
  set_property(vm, controller, "Rotation", get_property(vm, *pawn, "Rotation"));
}

}  // namespace qv7::world
