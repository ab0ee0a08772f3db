/*
 * Puts the player's pawn into a movement mode by writing its script properties and then sending
 * the controller to the matching state. The collision flags are written first for whichever mode
 * is asked, then Walk and the two flying modes take separate branches. They share the World's
 * fly_saved_air_speed: the first switch to flying fills it and the next switch to Walk empties it.
 */
#include "run/move_mode.h"

#include <optional>
#include <utility>

#include <fmt/format.h>

#include "script/objects.h"
#include "script/state.h"
#include "script/vm.h"
#include "world/collision/actor_readings.h"
#include "world/lib/player.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/physics/physics_dispatch.h"

namespace qv7::run {
namespace {

using script::ObjId;
using script::Value;

constexpr float kFlyingAirSpeed = 900.0f;
constexpr std::string_view kWalkingState = "PlayerWalking";
constexpr std::string_view kFlyingState = "PlayerFlying";

// A refused state change only adds a line to the error log: the properties already written stay,
// and set_movement_mode still returns true.
void enter_controller_state(script::Vm& vm, ObjId controller, std::string_view state) {
  const script::SResult<void> moved = script::goto_state(vm, controller, vm.db.intern_name(state), script::kNoneName);
  if (!moved.ok()) {
    world::append_error_log(world::world_of(vm), fmt::format("{} GotoState {}: {}",
                                                             vm.db.name_text_or_bad(vm.db.objects.at(controller).name),
                                                             state, moved.error().text()));
  }
}

}  // namespace

std::string_view move_mode_name(MoveMode mode) {
  switch (mode) {
    case MoveMode::Walk: return "Walk";
    case MoveMode::Fly: return "Fly";
    case MoveMode::Ghost: return "Ghost";
  }
  // Reached only by a value that is none of the three enumerators, such as one cast from a number.
  return "Walk";
}

bool set_movement_mode(script::Vm& vm, MoveMode mode) {
  const std::optional<ObjId> pawn = world::player_pawn(vm);
  if (!pawn) return false;
  // A pawn is found only by way of the player controller, so this dereference has to stay below
  // the check above.
  const ObjId controller = *world::world_of(vm).player_controller;
  const bool collide = mode != MoveMode::Ghost;
  for (const char* flag : {"bCollideWorld", "bCollideActors", "bBlockActors", "bBlockPlayers"}) {
    world::set_property(vm, *pawn, flag, Value::of_bool(collide));
  }
  if (mode == MoveMode::Walk) {
    // The exchange empties the slot as it reads it, so a second Walk leaves AirSpeed alone and the
    // next flight saves the speed afresh.
    if (const std::optional<float> saved = std::exchange(world::world_of(vm).fly_saved_air_speed, std::nullopt)) {
      world::set_property(vm, *pawn, "AirSpeed", Value::of_float(*saved));
    }
    world::set_property(vm, *pawn, "Physics", Value::of_byte(world::kPhysFalling));
    (void)world::call_event(vm, *pawn, "Falling");
    enter_controller_state(vm, controller, kWalkingState);
    return true;
  }
  world::World& world = world::world_of(vm);
  // Switching between flying and ghost keeps the walking speed saved first.
  if (!world.fly_saved_air_speed) {
    // Saved again on a switch from Fly to Ghost, the slot would hold 900, and Walk would then
    // restore 900 as the walking speed.
    world.fly_saved_air_speed = world::actor_number(vm, *pawn, "AirSpeed");
  }
  world::set_property(vm, *pawn, "AirSpeed", Value::of_float(kFlyingAirSpeed));
  world::set_vector_property(vm, *pawn, "Velocity", {});
  world::set_property(vm, *pawn, "Physics", Value::of_byte(world::kPhysFlying));
  enter_controller_state(vm, controller, kFlyingState);
  return true;
}

}  // namespace qv7::run
