/*
 * Carries out the player actions that environment switches ask for at chosen ticks. The steps
 * share one shape: read a cached switch, parse a value with its tick or tick range, compare that
 * with run.t, and touch the world only on a match; text that does not parse is passed over without
 * a message. They work through script properties, script events or the input state, which the
 * world tick after them then finds. All six return nullopt on every path, so none hands back an
 * exit code.
 */
#include "run/player_actions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/env.h"
#include "core/number_parse.h"
#include "core/switch_text.h"
#include "run/level_travel.h"
#include "run/move_mode.h"
#include "run/tick_actions.h"
#include "script/value_debug.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/input/input_bindings.h"
#include "world/lib/player.h"
#include "world/lib/property_access.h"
#include "world/lib/scripted_actions.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/physics/teleport.h"

namespace qv7::run {
namespace {

using script::ObjId;
using script::Value;

// The switches of the player's scripted actions, tested on every tick and
// read once (core/env.h).
constinit core::CachedSwitch teleport_switch{"QV7_TELEPORT"};
constinit core::CachedSwitch teleport_yaw_switch{"QV7_TELEPORT_YAW"};
constinit core::CachedSwitch travel_switch{"QV7_TRAVEL"};
constinit core::CachedSwitch give_beans_switch{"QV7_GIVE_BEANS"};
constinit core::CachedSwitch beans_watch_switch{"QV7_BEANS_WATCH"};
constinit core::CachedSwitch hold_switch{world::kHoldSwitch};
constinit core::CachedSwitch hold2_switch{"QV7_HOLD2"};
constinit core::CachedSwitch debug_mode_switch{"QV7_DEBUG_MODE"};
constinit core::CachedSwitch mouse_switch{"QV7_MOUSE"};

// Bean counts are printed this many ticks after the giving, and on every
// multiple of the period.
constexpr std::uint64_t kBeansRecheck = 5;
constexpr std::uint32_t kBeansPeriod = 100;

// The switch holds entries x,y,z@tick parted by semicolons, so one run can teleport several times:
// "10,20,30@5;0,0,90@40" moves the pawn at ticks 5 and 40. An entry that does not parse, or that
// lacks exactly three numbers, is skipped and the rest still count.
LevelExitCode teleport_pawn(LevelRun& run) {
  script::Vm& vm = run.vm;
  const std::optional<std::string> text = teleport_switch.text();
  if (!text) return std::nullopt;
  for (const std::string_view entry : core::split_list(*text, ";")) {
    const std::optional<core::AtTick> parsed = core::parse_value_at_tick(entry);
    if (!parsed || parsed->tick != run.t) continue;
    const std::vector<float> to = core::parse_f32_list(parsed->value, ',');
    const std::optional<ObjId> pawn = world::player_pawn(vm);
    if (to.size() != 3 || !pawn) continue;
    const ObjId controller = *world::world_of(vm).player_controller;
    (void)world::far_move_actor(vm, *pawn, {to[0], to[1], to[2]}, false, false);
    // One yaw serves every entry. Without the switch the rotation stays as it was; with a text
    // that is no number the yaw becomes 0, so the pawn is still turned. The result of the move is
    // not looked at, so the turn happens either way.
    if (const std::optional<std::string> yaw_text = teleport_yaw_switch.text()) {
      const std::int32_t yaw = core::parse_i32(*yaw_text).value_or(0);
      // Pitch and roll are set to zero along with the new yaw. DesiredRotation gets the same value
      // as Rotation so that no earlier turn target is left on the pawn, and the controller is
      // turned to match.
      for (const auto& [object, property] : {std::pair{*pawn, "Rotation"}, std::pair{*pawn, "DesiredRotation"},
                                             std::pair{controller, "Rotation"}}) {
        world::set_property(vm, object, property, Value::rotator(0, yaw, 0));
      }
    }
  }
  return std::nullopt;
}

// Does not change the level itself: it leaves the request in the level info's properties.
// Splitting at the last at-sign turns "a@b@30" into the URL "a@b" for tick 30.
LevelExitCode ask_for_travel(LevelRun& run) {
  script::Vm& vm = run.vm;
  // The last at-sign: a URL may hold others.
  const std::optional<std::string> url = switch_value_at_tick(travel_switch, run.t, core::AtSign::Last);
  if (!url) return std::nullopt;
  const std::optional<ObjId> level_info = world::world_of(vm).level_info;
  if (!level_info) return std::nullopt;
  // A copy of the list, because the events below run script, which may add or remove actors while
  // the loop is going.
  const std::vector<ObjId> actors = world::world_of(vm).actors;
  // The events go out before the request is written, so actors have had their chance to save when
  // the countdown is set.
  for (const ObjId actor : actors) (void)world::call_event(vm, actor, "SavePersistentData");
  // The world tick of this pass counts the zero countdown out.
  world::set_property(vm, *level_info, "bNextItems", Value::of_bool(true));
  world::set_property(vm, *level_info, "NextURL", Value::of_str(*url));
  world::set_property(vm, *level_info, "NextSwitchCountdown", Value::of_float(0.0f));
  return std::nullopt;
}

// Decides whether give_beans prints at this tick. With a give tick of 98 it acts at 98, 100, 103,
// 200 and so on; the watch switch adds the multiples of the period before the giving, tick 0
// included.
bool beans_step_acts(std::uint32_t t, std::uint32_t give_tick) {
  // The sum is made in 64 bits: with a give tick near the 32-bit maximum it would otherwise wrap
  // round to an early tick.
  if (t == give_tick || std::uint64_t{t} == std::uint64_t{give_tick} + kBeansRecheck) return true;
  if (t % kBeansPeriod != 0) return false;
  return t > give_tick || beans_watch_switch.present();
}

// The giving goes to the controller while the count is read from the pawn. Without a pawn the
// event is still called at the give tick and only the printed line is missing; without a
// controller neither happens. A count that is no number turns off the watching too.
LevelExitCode give_beans(LevelRun& run) {
  script::Vm& vm = run.vm;
  const std::optional<std::string> text = give_beans_switch.text();
  if (!text) return std::nullopt;
  const std::optional<core::AtTick> parsed = core::parse_value_at_tick(*text);
  if (!parsed) return std::nullopt;
  const std::optional<std::int32_t> count = core::parse_i32(parsed->value);
  if (!count || !beans_step_acts(run.t, parsed->tick)) return std::nullopt;
  const std::optional<ObjId> controller = world::world_of(vm).player_controller;
  if (!controller) return std::nullopt;
  // Called before the count is read, so the line for the give tick shows the state after the
  // event. The later ticks only print.
  if (run.t == parsed->tick) (void)world::call_event(vm, *controller, "GiveBeans", {Value::of_int(*count)});
  const std::optional<ObjId> pawn = world::player_pawn(vm);
  if (!pawn) return std::nullopt;
  run.out << fmt::format("beans at {}: {}\n", run.t, script::debug_text(bean_count(vm, *pawn)));
  return std::nullopt;
}

// key@from-to: pressed at from, let go at to (both in one step when they
// are equal, before the world tick sees the key); without a to the key stays
// held.
void hold_key_in_range(LevelRun& run, const core::CachedSwitch& key_switch) {
  const std::optional<std::string> text = key_switch.text();
  if (!text) return;
  const std::optional<core::AtRange> range = core::parse_value_at_range(*text);
  if (!range) return;
  world::InputState& input = world::world_of(run.vm).input;
  // Tested for equality, so the key is pressed once and not again on each tick of the range. The
  // press stands before the release so that a range such as 10-10 ends with the key up.
  if (run.t == range->from) world::press_key(input, range->value);
  if (range->to && run.t == *range->to) world::release_key(input, range->value);
}

// The hold switch is also read once at set-up as a list of keys held for the
// whole run (tick_actions.cpp); here it is one key held over a range of
// ticks.
LevelExitCode hold_keys(LevelRun& run) {
  hold_key_in_range(run, hold_switch);
  hold_key_in_range(run, hold2_switch);
  return std::nullopt;
}

// Any text other than the two exact, lower-case words means walking, a misspelt mode included.
MoveMode move_mode_from_text(std::string_view text) {
  if (text == "fly") return MoveMode::Fly;
  if (text == "ghost") return MoveMode::Ghost;
  return MoveMode::Walk;
}

LevelExitCode switch_movement_mode(LevelRun& run) {
  const std::optional<std::string> text = switch_value_at_tick(debug_mode_switch, run.t, core::AtSign::First);
  if (!text) return std::nullopt;
  const MoveMode mode = move_mode_from_text(*text);
  // The result goes into the printed line, so the output shows whether the mode was applied.
  const bool applied = set_movement_mode(run.vm, mode);
  run.out << fmt::format("debug mode {}: {}\n", move_mode_name(mode), applied);
  return std::nullopt;
}

LevelExitCode move_mouse(LevelRun& run) {
  const std::optional<std::string> text = mouse_switch.text();
  if (!text) return std::nullopt;
  const std::optional<core::AtRange> range = core::parse_value_at_range(*text);
  if (!range || !range->covers(run.t)) return std::nullopt;
  const std::vector<float> delta = core::parse_f32_list_trimmed(range->value, ',');
  if (delta.size() != 2) return std::nullopt;
  world::MouseDelta& mouse = world::world_of(run.vm).input.mouse_delta;
  // Added, not assigned, so movement already gathered in the input state is kept. The same two
  // numbers are added again on each tick that the range covers.
  mouse.x += delta[0];
  mouse.y += delta[1];
  return std::nullopt;
}

}  // namespace

// Assigning to a slot replaces the step it held, so no other group may use these numbers.
void add_player_action_steps(LevelSteps& steps) {
  steps.tick_step(11) = teleport_pawn;
  steps.tick_step(12) = ask_for_travel;
  steps.tick_step(13) = give_beans;
  steps.tick_step(14) = hold_keys;
  steps.tick_step(15) = switch_movement_mode;
  steps.tick_step(16) = move_mouse;
}

}  // namespace qv7::run
