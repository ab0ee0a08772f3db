/*
 * Carries out the debug switches on a running level by pressing keys, sending Trigger events and
 * steering actors. Both walks go over a copy of the World's actor list and act through the
 * property and event access layer. The steering switch does its work tick by tick, so it has to be
 * applied again before every tick it should cover.
 */
#include "world/lib/scripted_actions.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/env.h"
#include "core/number_parse.h"
#include "core/switch_text.h"
#include "core/text.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/input/input_bindings.h"
#include "world/lib/name_match.h"
#include "world/lib/player.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/physics/teleport.h"

namespace qv7::world {
namespace {

constexpr std::string_view kTriggerAtSwitch = "QV7_TRIGGER_AT";

}  // namespace

void press_held_keys(script::Vm& vm) {
  const std::optional<std::string> keys = core::env_text(kHoldSwitch);
  if (!keys) return;
  for (const std::string_view key : core::split_commas(*keys)) {
    press_key(world_of(vm).input, core::trim_white(key));
  }
}

std::uint32_t trigger_tick_from_env() { return core::env_u32(kTriggerAtSwitch).value_or(kDefaultTriggerTick); }

script::Value trigger_instigator(script::Vm& vm) { return script::Value::of_object(player_pawn(vm)); }

bool actor_tag_is(script::Vm& vm, script::ObjId actor, script::Name tag) {
  return script::arg_name(property_ref(vm, actor, "Tag")) == tag;
}

void trigger_matching_actors(script::Vm& vm, const std::function<bool(script::ObjId)>& matches,
                             const std::function<void(script::ObjId)>& before_trigger) {
  // Fetched once before the walk, so every actor gets the same pawn even if an earlier Trigger
  // event changes the player's.
  const script::Value instigator = trigger_instigator(vm);
  // The events below run script, which can change the World's list; the copy keeps this loop's
  // iteration valid.
  const std::vector<script::ObjId> actors = world_of(vm).actors;
  for (const script::ObjId actor : actors) {
    if (!matches(actor)) continue;
    if (before_trigger) before_trigger(actor);
    (void)call_event(vm, actor, "Trigger", {instigator, instigator});
  }
}

void apply_steer_switch(script::Vm& vm, std::string_view value, std::uint32_t t) {
  const std::optional<core::AtTick> at = core::parse_value_at_tick(value);
  if (!at || t < at->tick) return;
  const std::uint32_t from = at->tick;
  // For "Door3:0,0,50>100,200@30" the suffix is "Door3", the start 0,0,50, the target 100,200 and
  // the tick 30.
  const std::optional<core::SplitPair> named = core::split_first(at->value, ':');
  if (!named) return;
  const std::optional<core::SplitPair> points = core::split_first(named->after, '>');
  if (!points) return;
  const std::vector<float> start = core::parse_f32_list(points->before, ',');
  const std::vector<float> target = core::parse_f32_list(points->after, ',');
  const std::vector<script::ObjId> actors = world_of(vm).actors;
  for (const script::ObjId actor : actors) {
    if (!name_ends_with_dot_and(named->before, vm, actor)) continue;
    // The move happens on the exact tick only, and its result is ignored, so a refused move still
    // steers. It comes before Location is read below, so that the direction starts from the new
    // place.
    if (t == from && start.size() == 3) (void)far_move_actor(vm, actor, {start[0], start[1], start[2]}, false, false);
    if (target.size() != 2) continue;
    const core::Vec3 at_now = script::arg_vector(property_ref(vm, actor, "Location"));
    const float dx = target[0] - at_now.x, dy = target[1] - at_now.y;
    // Offsets of 3 and 4 give k = 1/5 and an acceleration of (233.4, 311.2, 0). On the target
    // itself k is infinite, so the test below leaves the acceleration at zero.
    const float k = 1.0f / std::sqrt(dx * dx + dy * dy);
    core::Vec3 acceleration;
    if (std::isfinite(k) && k > 0) acceleration = {dx * k * kSteerAcceleration, dy * k * kSteerAcceleration, 0};
    set_vector_property(vm, actor, "Acceleration", acceleration);
  }
}

}  // namespace qv7::world
