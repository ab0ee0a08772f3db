/*
 * Carries out the scripted actions of a `level` run: environment switches name a value and when it
 * applies, and the step functions here act on the world once `run.t` gets there.
 * add_tick_action_steps puts these functions into numbered places of the driver's table. What must
 * outlast one tick is kept in `run.actions`: the set-up step fills it, tick steps read and update
 * it, and the after-loop step prints the walk-about's totals from it. The steps here return no
 * exit code, so an absent or malformed switch makes a step do nothing rather than end the run.
 */
#include "run/tick_actions.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/debug_fmt.h"
#include "core/env.h"
#include "core/float_text.h"
#include "core/number_parse.h"
#include "core/switch_text.h"
#include "core/text.h"
#include "core/vec3_text.h"
#include "run/probe_traces.h"
#include "run/scenario_values.h"
#include "script/objects.h"
#include "script/value_debug.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/anim/anim_set_lookup.h"
#include "world/anim/anim_state.h"
#include "world/collision/actor_collision.h"
#include "world/collision/actor_readings.h"
#include "world/input/input_bindings.h"
#include "world/lib/name_match.h"
#include "world/lib/player.h"
#include "world/lib/property_access.h"
#include "world/lib/scripted_actions.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/save/console_executor.h"
#include "world/save/save_slots.h"

namespace qv7::run {
namespace {

using script::ObjId;
using script::Value;

// Read in read_action_setup and kept in `run.actions`, unlike the cached switches below, which are
// asked again on each tick.
constexpr std::string_view kTraceFromSwitch = "QV7_TRACE_FROM";
constexpr std::string_view kWalkAboutSwitch = "QV7_WALKABOUT";
// The switches of the scripted actions, tested on every tick and read once
// (core/env.h).
constinit core::CachedSwitch trigger_switch{"QV7_TRIGGER"};
// Takes a list and a period: "!player,~Door@30" prints on the ticks that are multiples of 30.
// QV7_CHANNELS has the same form, but with a single name before the at-sign.
constinit core::CachedSwitch watch_switch{"QV7_WATCH"};
constinit core::CachedSwitch watch_drawn_switch{"QV7_WATCH_DRAWN"};
constinit core::CachedSwitch watch_props_switch{"QV7_WATCH_PROPS"};
// Takes a value and one tick: "3@100" queues a save to slot 3 on tick 100. QV7_LOAD, QV7_SET and
// QV7_UNCOLLIDE are also cut at the first at-sign.
constinit core::CachedSwitch save_switch{"QV7_SAVE"};
constinit core::CachedSwitch load_switch{"QV7_LOAD"};
constinit core::CachedSwitch channels_switch{"QV7_CHANNELS"};
// A comma list in which each entry has its own tick, whereas QV7_UNCOLLIDE has one tick for its
// whole list.
constinit core::CachedSwitch triggers_switch{"QV7_TRIGGERS"};
constinit core::CachedSwitch set_switch{"QV7_SET"};
constinit core::CachedSwitch walk_switch{"QV7_WALK"};
constinit core::CachedSwitch uncollide_switch{"QV7_UNCOLLIDE"};

constexpr std::string_view kPlayerEntry = "!player";
constexpr char kContainsEntry = '~';
constexpr std::string_view kBoundsEntry = "bounds";
// Shared by open_saved_game, which runs the command, and loaded_save_slot, which reads the slot
// back out of the same text; a change here reaches both.
constexpr std::string_view kLoadCommand = "OPEN ?LOAD=";
// A channel weighing this little is not listed.
constexpr float kListedAlpha = 0.001f;
// A walk-about tick that moves the pawn less than this counts as stuck.
constexpr float kStuckDistance = 0.5f;
// The walk-about holds this key from its first tick and turns the view by
// this much mouse movement on every tick.
constexpr std::string_view kWalkAboutKey = "W";
constexpr float kWalkAboutTurn = 2.0f;

// The name rule shared by the watch, channel, set and uncollide steps. The '@' form in
// fire_trigger_by_tag calls the same library function, so a name picks the same actors there.
bool name_matches(script::Vm& vm, ObjId actor, std::string_view name) {
  return world::name_ends_with_dot_and(name, vm, actor);
}

std::string name_text(script::Vm& vm, const Value& value) {
  return std::string(vm.db.name_text_or_bad(script::arg_name(value)));
}

std::string plain_number(script::Vm& vm, ObjId actor, std::string_view property) {
  return core::float_plain(world::actor_number(vm, actor, property));
}

// value@period (the first at-sign): the value on every tick that is a
// multiple of the period; a period of 0 never comes.
std::optional<std::string> value_on_period(const core::CachedSwitch& period_switch, std::uint32_t t) {
  const std::optional<std::string> text = period_switch.text();
  if (!text) return std::nullopt;
  // There is no default period: a text without an at-sign gives nothing on any tick.
  const std::optional<core::SplitPair> at = core::split_first(*text, '@');
  if (!at) return std::nullopt;
  const std::optional<std::uint32_t> period = core::parse_u32(at->after);
  // Zero is ruled out before the remainder is taken, since `t % 0` is undefined. With "Door@30",
  // ticks 30 and 60 give "Door" and tick 61 gives nothing; tick 0 counts as a multiple of every
  // period.
  if (!period || *period == 0 || t % *period != 0) return std::nullopt;
  return std::string(at->before);
}

// ---- set-up ----

// Keys held from the start and never let go: the pieces trimmed, an empty
// piece held as the empty key name, a per-tick value ("w@10-20") as one
// literal key.
LevelExitCode hold_keys_from_start(LevelRun& run) {
  world::press_held_keys(run.vm);
  return std::nullopt;
}

// Has to run before the first tick, because the trigger, trace and walk-about steps look at
// `run.actions` and not at the environment.
LevelExitCode read_action_setup(LevelRun& run) {
  ActionRunState& state = run.actions;
  state.trigger_tick = world::trigger_tick_from_env();
  if (const std::optional<std::uint32_t> from = core::env_u32(kTraceFromSwitch)) {
    // No call is traced until the restore tick.
    state.trace_restore = {.armed = true, .tick = *from, .saved_filter = run.vm.trace_filter()};
    // Cleared only after the line above has stored the old filter; the other way round there would
    // be nothing left to restore.
    run.vm.set_trace_filter(std::nullopt);
  }
  if (const std::optional<std::uint32_t> start = core::env_u32(kWalkAboutSwitch)) {
    state.walkabout.enabled = true;
    state.walkabout.start = *start;
  }
  return std::nullopt;
}

// ---- tick steps ----

LevelExitCode restore_trace_filter(LevelRun& run) {
  const TraceRestore& restore = run.actions.trace_restore;
  // The test is for equality, so the saved filter is put back on that one tick and a later change
  // to the filter is not overwritten. If the run ends before the tick, the filter stays cleared.
  if (restore.armed && run.t == restore.tick) run.vm.set_trace_filter(restore.saved_filter);
  return std::nullopt;
}

LevelExitCode trigger_at_its_tick(LevelRun& run) {
  if (run.t != run.actions.trigger_tick) return std::nullopt;
  // The whole text is the tag or '@' name, with no tick cut from it: the tick was read separately
  // at set-up.
  if (const std::optional<std::string> text = trigger_switch.text()) fire_trigger_by_tag(run.vm, *text, run.out);
  return std::nullopt;
}

bool watched(script::Vm& vm, ObjId actor, const std::vector<std::string_view>& entries, std::optional<ObjId> pawn) {
  for (const std::string_view entry : entries) {
    // With no pawn the optional is empty and equals no actor, so "!player" then picks nobody.
    if (entry == kPlayerEntry && pawn == actor) return true;
    if (name_matches(vm, actor, entry)) return true;
    // A plain substring search that respects case, unlike a bare entry, which goes through
    // name_matches. A lone "~" leaves an empty search text, which is found in every name, so it
    // watches all actors.
    if (entry.starts_with(kContainsEntry) &&
        script::object_name(vm.db, actor).find(entry.substr(1)) != std::string::npos) {
      return true;
    }
  }
  return false;
}

std::string watch_line(script::Vm& vm, std::uint32_t t, ObjId actor) {
  const std::string label =
      fmt::format("{} tag {}", property_debug_text(vm, actor, "Label"), name_text(vm, world::property_ref(vm, actor, "Tag")));
  const std::string coll = fmt::format("r{} h{} scale{} event {}", plain_number(vm, actor, "CollisionRadius"),
                                       plain_number(vm, actor, "CollisionHeight"), plain_number(vm, actor, "DrawScale"),
                                       name_text(vm, world::property_ref(vm, actor, "Event")));
  // Only whether a mesh is set is printed, as true or false, not which mesh it is.
  const bool has_mesh = world::actor_object(vm, actor, "Mesh").has_value();
  return fmt::format(
      "watch {} {} label {} coll {} at {} rot {} state {} phys {} hidden {} draw {} mesh {} vel {} accel {}\n", t,
      script::object_name(vm.db, actor), label, coll, core::vec3_display(world::actor_vector(vm, actor, "Location")),
      core::debug_string(integer_list(world::property_ref(vm, actor, "Rotation"))), script::state_name(vm.db, actor),
      property_debug_text(vm, actor, "Physics"), property_debug_text(vm, actor, "bHidden"),
      property_debug_text(vm, actor, "DrawType"), has_mesh, core::vec3_debug(world::actor_vector(vm, actor, "Velocity")),
      core::vec3_debug(world::actor_vector(vm, actor, "Acceleration")));
}

// name[index]: the value `index` slots after the property's first one,
// which may lie past the property's own slots; Empty past the object's
// values.
std::string watched_slot_text(script::Vm& vm, ObjId actor, std::string_view entry) {
  std::string_view name = entry;
  std::uint64_t index = 0;
  // "Foo[2]" splits into the name "Foo" and the digits "2]"; the closing bracket is then stripped,
  // and the value read is two slots past the first slot of Foo.
  if (const std::optional<core::SplitPair> indexed = core::split_first(entry, '[')) {
    name = indexed->before;
    std::string_view digits = indexed->after;
    while (digits.ends_with(']')) digits.remove_suffix(1);
    // An index that does not parse counts as 0, so "Foo[x]" reads the same slot as "Foo".
    index = core::parse_u64(digits).value_or(0);
  }
  world::PropertySlot slot = world::find_property(vm, actor, name);
  // Guards the addition below: a sum past 64 bits would wrap round to a low slot and show an
  // unrelated value. With slot 5 and the largest possible index, 5 is above the 0 that remains, so
  // the slot is marked as not found before the sum is made.
  if (slot.found && slot.slot > std::numeric_limits<std::uint64_t>::max() - index) slot.found = false;
  slot.slot += index;
  const Value& value = world::property_slot_ref(vm, actor, slot);
  // Names and objects are tried first so that they print as readable names; any other value,
  // including one that yields no object, falls through to its debug form.
  if (value.is(script::ValueTag::Name)) return name_text(vm, value);
  if (const std::optional<ObjId> object = script::arg_object(value)) return script::object_name(vm.db, *object);
  return script::debug_text(value);
}

// Each piece starts with a space, which is why watch_actors can put the result straight after the
// actor's name. The entry is repeated as written, index included, so "Foo[2]" stays distinct from
// "Foo" in the output.
std::string watched_props_text(script::Vm& vm, ObjId actor, std::string_view entries) {
  std::string text;
  for (const std::string_view entry : core::split_commas(entries)) {
    std::string value;
    // Caught before the property lookup, so a property spelled exactly "bounds" cannot be read
    // through this switch.
    if (entry == kBoundsEntry) {
      // Stays empty when the actor has no baked record; the entry is still printed, with the text
      // box_debug_text gives for no box.
      std::optional<CollisionBox> box;
      if (const MeshCollisionModel* model = find_baked_record(world::world_of(vm).collision, actor)) {
        box = baked_bounds(*model);
      }
      value = box_debug_text(box);
    } else {
      value = watched_slot_text(vm, actor, entry);
    }
    text += fmt::format(" {}={}", entry, value);
  }
  return text;
}

LevelExitCode watch_actors(LevelRun& run) {
  script::Vm& vm = run.vm;
  const std::optional<std::string> listed = value_on_period(watch_switch, run.t);
  if (!listed) return std::nullopt;
  // The entries are views into the text held by `listed`, which therefore has to live until the
  // loop is done.
  const std::vector<std::string_view> entries = core::split_commas(*listed);
  const std::optional<ObjId> pawn = world::player_pawn(vm);
  // A copy of the world's list, as in the other steps that walk the actors, so the loop does not
  // depend on that list staying unchanged while the body calls into the world.
  const std::vector<ObjId> actors = world::world_of(vm).actors;
  for (const ObjId actor : actors) {
    if (!watched(vm, actor, entries, pawn)) continue;
    const std::string name = script::object_name(vm.db, actor);
    // Only the presence of the switch matters, not its text. A Location z of 100.25 with a
    // SavedPrePivot z of -4.5 prints a drawn_z of 95.75.
    if (watch_drawn_switch.present()) {
      const float z = world::actor_vector(vm, actor, "Location").z;
      const float offset = world::actor_vector(vm, actor, "SavedPrePivot").z;
      run.out << fmt::format("drawn {} {} z {} offset {} drawn_z {}\n", run.t, name, core::float_fixed(z, 2),
                             core::float_fixed(offset, 2), core::float_fixed(z + offset, 2));
    }
    run.out << watch_line(vm, run.t, actor);
    // Printed only for actors that QV7_WATCH has picked on this tick; without that switch this one
    // has no effect.
    if (const std::optional<std::string> props = watch_props_switch.text()) {
      run.out << fmt::format("watchprops {} {}{}\n", run.t, name, watched_props_text(vm, actor, *props));
    }
  }
  return std::nullopt;
}

// A slot that is not a number is slot 0, as the save queue reads a text.
std::int32_t save_slot_of(std::string_view text) { return core::parse_i32(text).value_or(0); }

LevelExitCode queue_save(LevelRun& run) {
  const std::optional<std::string> slot = switch_value_at_tick(save_switch, run.t, core::AtSign::First);
  if (!slot) return std::nullopt;
  // Without a player controller nothing is queued and `save_queued` is left alone, so
  // note_queued_save_outcome has nothing to report for this tick.
  const std::optional<ObjId> player = world::world_of(run.vm).player_controller;
  if (!player) return std::nullopt;
  // The save is only requested here: the slot and then the flag are set on the controller, and the
  // result is collected later by note_queued_save_outcome.
  world::set_property(run.vm, *player, "iSaveSlotID", Value::of_int(save_slot_of(*slot)));
  world::set_property(run.vm, *player, "bQueuedToSaveGame", Value::of_bool(true));
  // What an earlier save of the script left there is not this save's.
  world::world_of(run.vm).queued_save_failure.reset();
  run.actions.save_queued = true;
  return std::nullopt;
}

LevelExitCode open_saved_game(LevelRun& run) {
  const std::optional<std::string> slot = switch_value_at_tick(load_switch, run.t, core::AtSign::First);
  if (!slot) return std::nullopt;
  // The slot goes into the command as text, without the number parsing that queue_save does:
  // "7@120" runs "OPEN ?LOAD=7" on tick 120. The line is written first, so it precedes whatever
  // the command itself causes to be printed.
  run.out << fmt::format("console: {}{}\n", kLoadCommand, *slot);
  // The reply is not wanted: the travel it asks for is the driver's.
  (void)world::execute_console_command(run.vm, std::string(kLoadCommand) + *slot);
  return std::nullopt;
}

LevelExitCode list_anim_channels(LevelRun& run) {
  script::Vm& vm = run.vm;
  const std::optional<std::string> name = value_on_period(channels_switch, run.t);
  if (!name) return std::nullopt;
  const std::vector<ObjId> actors = world::world_of(vm).actors;
  for (const ObjId actor : actors) {
    if (!name_matches(vm, actor, *name)) continue;
    // Held in a local so that the pointer taken with get() below stays good while the channels are
    // formatted. It may be null; format_anim_channel copes with that.
    const anim::SharedAnimSet anim = world::actor_anim_data(vm, actor);
    std::vector<world::AnimChannel> channels;
    // An actor without animation state keeps an empty channel list and still gets its line, with
    // the speed and nothing after the colon.
    if (const world::ActorAnimState* state = world::find_anim_state(world::world_of(vm), actor)) {
      channels = state->channels;
    }
    const Vec3 velocity = world::actor_vector(vm, actor, "Velocity");
    // Horizontal speed only: a velocity of (300, 400, -900) prints as 500, and a straight fall
    // prints as 0.
    const float speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y);
    std::string joined;
    for (const std::string& channel : collect_channel_texts(channels, anim.get())) {
      joined += (joined.empty() ? "" : " | ") + channel;
    }
    run.out << fmt::format("channels {} speed {}: {}\n", run.t, core::float_fixed(speed, 0), joined);
  }
  return std::nullopt;
}

LevelExitCode trigger_listed(LevelRun& run) {
  const std::optional<std::string> text = triggers_switch.text();
  if (!text) return std::nullopt;
  for (const std::string_view entry : core::split_commas(*text)) {
    // Cut at the last at-sign because a value may itself begin with one: "@Door1@50" gives the
    // value "@Door1" and tick 50. Cutting at the first would leave an empty value.
    const std::optional<core::AtTick> parsed =
        core::parse_value_at_tick(entry, core::AtSign::Last, core::Pieces::Trimmed);
    if (parsed && parsed->tick == run.t) fire_trigger_by_tag(run.vm, parsed->value, run.out);
  }
  return std::nullopt;
}

LevelExitCode set_truth_value(LevelRun& run) {
  const std::optional<std::string> text = switch_value_at_tick(set_switch, run.t, core::AtSign::First);
  if (!text) return std::nullopt;
  const std::optional<core::SplitPair> assignment = core::split_first(*text, '=');
  if (!assignment) return std::nullopt;
  // The cut is at the first dot, so the actor part cannot contain one: "Door1.bHidden=true@50"
  // sets bHidden on Door1, but "Map.Door1.bHidden" would look for an actor "Map" and a property
  // "Door1.bHidden".
  const std::optional<core::SplitPair> target = core::split_first(assignment->before, '.');
  if (!target) return std::nullopt;
  // Only "true" sets true; every other text, "True" and "1" included, false.
  const bool value = assignment->after == "true";
  const std::vector<ObjId> actors = world::world_of(run.vm).actors;
  for (const ObjId actor : actors) {
    if (name_matches(run.vm, actor, target->before)) world::set_property(run.vm, actor, target->after, Value::of_bool(value));
  }
  return std::nullopt;
}

// The text is handed over whole on every tick together with `run.t`; deciding what applies when is
// left to apply_steer_switch.
LevelExitCode steer_actors(LevelRun& run) {
  if (const std::optional<std::string> text = walk_switch.text()) {
    world::apply_steer_switch(run.vm, *text, run.t);
  }
  return std::nullopt;
}

LevelExitCode uncollide_actors(LevelRun& run) {
  script::Vm& vm = run.vm;
  const std::optional<std::string> names = switch_value_at_tick(uncollide_switch, run.t, core::AtSign::First);
  if (!names) return std::nullopt;
  const std::vector<std::string_view> list = core::split_commas(*names);
  const std::vector<ObjId> actors = world::world_of(vm).actors;
  for (const ObjId actor : actors) {
    // One fitting name is enough, and an actor that fits several is still handled and printed
    // once.
    if (std::none_of(list.begin(), list.end(), [&](std::string_view name) { return name_matches(vm, actor, name); })) {
      continue;
    }
    // Read before collision is switched off, so the printed box is the one the actor had up to
    // this point and does not depend on what the sync below leaves behind.
    const std::optional<CollisionBox> bounds = actor_baked_bounds(world::world_of(vm).collision, actor);
    // Has to come before the sync call, which brings the collision world into line with the actor;
    // syncing first would work from the old flag.
    world::set_property(vm, actor, "bCollideActors", Value::of_bool(false));
    (void)world::sync_actor_collision(vm, actor);
    run.out << fmt::format("uncollide {} baked bounds {}\n", script::object_name(vm.db, actor), box_debug_text(bounds));
  }
  return std::nullopt;
}

// ---- the walk-about ----

LevelExitCode walkabout_input(LevelRun& run) {
  const WalkAbout& walk = run.actions.walkabout;
  if (!walk.enabled || run.t < walk.start) return std::nullopt;
  world::InputState& input = world::world_of(run.vm).input;
  // Pressed on the start tick alone and not let go by this step, so the key stays down for the
  // ticks that follow.
  if (run.t == walk.start) world::press_key(input, kWalkAboutKey);
  // Added to the movement already there, so other mouse input of the same tick is kept.
  input.mouse_delta.x += kWalkAboutTurn;
  return std::nullopt;
}

LevelExitCode measure_walkabout(LevelRun& run) {
  WalkAbout& walk = run.actions.walkabout;
  if (!walk.enabled || run.t < walk.start) return std::nullopt;
  // Covers the time from the tick's start up to this step, so work placed after it in the tick is
  // not counted.
  const auto took = std::chrono::steady_clock::now() - run.tick_start;
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(took);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(took - whole);
  // Whole seconds and the remaining nanoseconds are converted apart and then joined: 1.25 s is 1
  // and 250000000, which gives 1250 ms.
  const float ms = (static_cast<float>(whole.count()) + static_cast<float>(nanos.count()) / 1e9f) * 1000.0f;
  // A strict comparison, so among equally slow ticks the first one is reported.
  if (ms > walk.slowest_ms) {
    walk.slowest_ms = ms;
    walk.slowest_tick = run.t;
  }
  const std::optional<ObjId> pawn = world::player_pawn(run.vm);
  // The timing above is kept even on a tick without a pawn. `previous` is not cleared, so the next
  // distance runs from the last place the pawn was seen.
  if (!pawn) return std::nullopt;
  const Vec3 at = world::actor_vector(run.vm, *pawn, "Location");
  // The first measured tick has no earlier place to compare with; it only records where the walk
  // begins.
  if (walk.previous) {
    const float step = core::vec_length(at - *walk.previous);
    walk.walked += step;
    // Steps of 3, 0.2, 0.1 and 4 units take the stuck run through 0, 1, 2 and 0, leaving a longest
    // of 2. The small steps still count towards the distance walked, 7.3 in all.
    if (step < kStuckDistance) {
      ++walk.stuck_run;
      walk.longest_stuck = std::max(walk.longest_stuck, walk.stuck_run);
    } else {
      walk.stuck_run = 0;
    }
  }
  walk.previous = at;
  return std::nullopt;
}

LevelExitCode print_walkabout(LevelRun& run) {
  const WalkAbout& walk = run.actions.walkabout;
  if (!walk.enabled) return std::nullopt;
  run.out << fmt::format("walkabout: walked {} units, longest stuck {} ticks, slowest tick {} ms (tick {})\n",
                         core::float_fixed(walk.walked, 0), walk.longest_stuck, core::float_fixed(walk.slowest_ms, 1),
                         walk.slowest_tick);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> format_anim_channel(std::size_t position, const world::AnimChannel& channel,
                                               const anim::AnimSet* anim) {
  // Written as a negated "greater than" so that a weight that is not a number is left out too. A
  // channel without a sequence is listed only if it is tween-only.
  if (!(channel.blend_alpha > kListedAlpha) || (!channel.sequence && !channel.tween_only)) return std::nullopt;
  std::string_view sequence_name;
  std::int32_t frames = 0;
  // A null set, a missing sequence or an index past the set's end leaves the name empty and the
  // frame count 0; the channel is still listed.
  if (anim != nullptr && channel.sequence && *channel.sequence < anim->sequences.size()) {
    const anim::SequenceInfo& sequence = anim->sequences[*channel.sequence];
    sequence_name = sequence.name;
    frames = sequence.frames;
  }
  return fmt::format("ch{} {} a{} f{}/{} r{} bone {}", position, sequence_name, core::float_fixed(channel.blend_alpha, 2),
                     core::float_fixed(channel.frame, 1), frames, core::float_fixed(channel.rate, 2),
                     core::debug_string(channel.blend_bone));
}

std::vector<std::string> collect_channel_texts(std::span<const world::AnimChannel> channels,
                                               const anim::AnimSet* anim) {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    // The position passed on is the one in the full list, so numbers keep their gaps: if only
    // channels 0 and 2 qualify, the texts begin with "ch0" and "ch2".
    if (std::optional<std::string> text = format_anim_channel(i, channels[i], anim)) texts.push_back(std::move(*text));
  }
  return texts;
}

// Tells which slot QV7_SAVE names, whatever the current tick, using the same cut and number rule
// as queue_save. "abc@10" gives slot 0, while an unset switch or a text that does not parse gives
// none.
std::optional<std::int32_t> queued_save_slot() {
  const std::optional<std::string> text = save_switch.text();
  if (!text) return std::nullopt;
  const std::optional<core::AtTick> parsed = core::parse_value_at_tick(*text, core::AtSign::First);
  if (!parsed) return std::nullopt;
  return save_slot_of(parsed->value);
}

std::optional<std::int32_t> loaded_save_slot() {
  const std::optional<std::string> text = load_switch.text();
  if (!text) return std::nullopt;
  const std::optional<core::AtTick> parsed = core::parse_value_at_tick(*text, core::AtSign::First);
  if (!parsed) return std::nullopt;
  // Rebuilds the command text that open_saved_game runs and lets the option reader find the slot
  // in it, instead of parsing the number a second way here.
  return world::find_load_option(std::string(kLoadCommand) + std::string(parsed->value));
}

std::optional<std::string> switch_value_at_tick(const core::CachedSwitch& value_switch, std::uint32_t t,
                                                core::AtSign at) {
  const std::optional<std::string> text = value_switch.text();
  if (!text) return std::nullopt;
  const std::optional<core::AtTick> parsed = core::parse_value_at_tick(*text, at);
  // The tick has to match exactly, so a value comes up on one tick and is not caught up on later
  // if that tick was passed.
  if (!parsed || parsed->tick != t) return std::nullopt;
  // Copied into a string of its own, because the parsed value refers to the local `text`, which
  // ends with this function.
  return std::string(parsed->value);
}

void fire_trigger_by_tag(script::Vm& vm, std::string_view text, std::ostream& out) {
  const script::Name tag = vm.db.intern_name(text);
  std::function<bool(ObjId)> matches;
  // A leading '@' selects by actor name, anything else by tag: "@Door1" triggers actors whose name
  // fits Door1, "Door1" those tagged Door1.
  if (text.starts_with('@')) {
    const std::string name(text.substr(1));
    // The name is captured by value, so the matcher owns its text and does not lean on the local
    // string.
    matches = [&vm, name](ObjId actor) { return world::name_ends_with_dot_and(name, vm, actor); };
  } else {
    matches = [&vm, tag](ObjId actor) { return world::actor_tag_is(vm, actor, tag); };
  }
  world::trigger_matching_actors(vm, matches, [&vm, &out](ObjId actor) {
    out << fmt::format("triggering {}\n", script::object_name(vm.db, actor));
  });
}

void note_queued_save_outcome(LevelRun& run) {
  // Reads and clears the flag in one go, so each queued save is looked at once. Call it only after
  // the queued save has had its chance to run; earlier, the flag would be used up before a failure
  // could be recorded.
  if (!std::exchange(run.actions.save_queued, false)) return;
  if (const auto& failed = world::world_of(run.vm).queued_save_failure) keep_failed_save(run, *failed);
}

// The numbers are places in the driver's table, so changing one changes when the action happens
// within the tick. The walk-about takes two places, its input at 17 and its measuring at 27, so
// that the movement is measured after the input has been given.
void add_tick_action_steps(LevelSteps& steps) {
  steps.setup_step(3) = hold_keys_from_start;
  steps.setup_step(5) = read_action_setup;
  steps.tick_step(1) = restore_trace_filter;
  steps.tick_step(2) = trigger_at_its_tick;
  steps.tick_step(3) = watch_actors;
  steps.tick_step(4) = queue_save;
  steps.tick_step(5) = open_saved_game;
  steps.tick_step(6) = list_anim_channels;
  steps.tick_step(7) = trigger_listed;
  steps.tick_step(8) = set_truth_value;
  steps.tick_step(9) = steer_actors;
  steps.tick_step(10) = uncollide_actors;
  steps.tick_step(17) = walkabout_input;
  steps.tick_step(27) = measure_walkabout;
  steps.after_loop_step(1) = print_walkabout;
}

}  // namespace qv7::run
