/*
 * Carries out a change of level the World has pending: the URL is taken, the travel is run, and
 * one line tells whether it worked. When the debug switch is present, a successful travel is
 * followed by the player, its pawn and the bean count the pawn answers with.
 */
#include "run/level_travel.h"

#include <optional>
#include <string>

#include <fmt/format.h>

#include "core/env.h"
#include "script/class_db.h"
#include "script/value_debug.h"
#include "world/collision/actor_readings.h"
#include "world/level/travel.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::run {
namespace {

constexpr std::string_view kInventoryCountFunction = "GetInventoryCount";
constexpr std::string_view kBeanItemName = "Jellybean";

// Player and pawn are looked up after the travel, so they belong to the new level. Without a
// player the pawn stays none as well; both are still printed, and the bean count is skipped
// because there is nobody to ask.
void print_travel_debug(script::Vm& vm, std::ostream& out) {
  const std::optional<script::ObjId> player = world::world_of(vm).player_controller;
  std::optional<script::ObjId> pawn;
  if (player) pawn = world::actor_object(vm, *player, "Pawn");
  out << fmt::format("after travel: player {} pawn {}\n", script::debug_text(player),
                     script::debug_text(pawn));
  if (!pawn) return;
  out << fmt::format("after travel: beans {}\n", script::debug_text(bean_count(vm, *pawn)));
}

}  // namespace

script::Value bean_count(script::Vm& vm, script::ObjId pawn) {
  const script::Name bean = vm.db.intern_name(kBeanItemName);
  return world::call_event(vm, pawn, kInventoryCountFunction, {script::Value::of_name(bean)});
}

bool apply_pending_travel(script::Vm& vm, std::ostream& out) {
  const std::optional<std::string> url = world::take_pending_travel(vm);
  if (!url) return false;
  const auto travelled = world::travel_to(vm, *url);
  if (!travelled.ok()) {
    // Whatever the failed travel left attached stays the running level.
    out << fmt::format("travel to {} failed: {}\n", *url, travelled.error().text());
    return true;
  }
  out << fmt::format("travelled to {} ({})\n", *url, travelled.value()->name);
  if (core::env_present(kTravelDebugSwitch)) print_travel_debug(vm, out);
  return true;
}

}  // namespace qv7::run
