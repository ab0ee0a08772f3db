#include "world/level/tick_actor_loop.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "core/env.h"
#include "core/vec3.h"
#include "script/state.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/actors/slot_reader.h"
#include "world/anim/anim_tick.h"
#include "world/collision/actor_readings.h"
#include "world/input/input_processing.h"
#include "world/level/tick_classes.h"
#include "world/level/tick_world.h"
#include "world/lib/destroy.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/nav/controller_moves.h"
#include "world/physics/physics_dispatch.h"

namespace qv7::world {

using script::ObjId;
using script::Value;

namespace {

constinit core::CachedSwitch no_far_throttle_switch{kNoFarThrottleSwitch};
constinit core::CachedSwitch tick_statics_switch{kTickStaticsSwitch};

// The player's pawn's location, when the far throttle is in force: the
// player has a pawn that no other controller drives.
std::optional<core::Vec3> throttle_reference_point(script::Vm& vm,
                                                   std::optional<ObjId> player_controller) {
  if (no_far_throttle_switch.present() || !player_controller) return std::nullopt;
  const std::optional<ObjId> pawn = actor_object(vm, *player_controller, "Pawn");
  if (!pawn) return std::nullopt;
  const std::optional<ObjId> driver = actor_object(vm, *pawn, "Controller");
  if (driver && *driver != *player_controller) return std::nullopt;
  return get_float_vector_property(vm, *pawn, "Location");
}

// The actor's own time step this tick, or none when the far throttle skips
// it (its time is then carried to its next run).
std::optional<float> throttled_step(script::Vm& vm, const ActorLoop& loop, ObjId actor,
                                   std::optional<script::EntryIndex> cls) {
  if (!loop.throttle_reference) return loop.dt;
  const auto [subject, measured] = far_throttle_subject(vm, world_of(vm), actor, cls, loop.controller_class);
  if (!subject) return loop.dt;
  const core::Vec3 at = get_float_vector_property(vm, measured, "Location");
  const std::uint32_t mask = far_throttle_mask(core::vec_length(at - *loop.throttle_reference));
  if (mask == 0) return loop.dt;
  World& world = world_of(vm);
  const std::uint32_t phase = static_cast<std::uint32_t>(loop.frame_count) + measured.index;
  if ((phase & mask) != 0) {
    world.throttle_carry[actor] += loop.dt;
    return std::nullopt;
  }
  float step = loop.dt;
  if (const auto carried = world.throttle_carry.find(actor); carried != world.throttle_carry.end()) {
    step += carried->second;
    world.throttle_carry.erase(carried);
  }
  return step;
}

// Asks nothing that could run script code or grow the object table, so the
// actor's record serves every read.
[[gnu::always_inline]] inline bool skipped_as_static(script::Vm& vm, const World& world, const ActorLoop& loop,
                                                     ObjId actor, const script::ScriptObject& record) {
  if (loop.tick_statics || actor == loop.player_controller) return false;
  if (!script::arg_bool(SlotReader(record)[loop.static_slot])) return false;
  return record.class_entry &&
         class_question(vm, world, &World::static_class_cache, *record.class_entry, kStaticClassNames);
}

bool gets_tick_event(script::Vm& vm, std::optional<script::EntryIndex> cls) {
  return !cls || !is_shadow_class_cached(vm, *cls);
}

void log_state_code_error(script::Vm& vm, ObjId actor, const script::ScriptError& error) {
  append_error_log(world_of(vm), fmt::format("{} state code: {}",
                                             vm.db.name_text_or_bad(vm.db.objects.at(actor).name),
                                             error.text()));
}

// Counts the actor's timer down; whether it ran out this tick. A timer runs
// out at most once per tick, however long the step.
bool timer_ran_out(World& world, ObjId actor, float step) {
  Timer* found = world.timers.find(actor);
  if (found == nullptr) return false;
  Timer& timer = *found;
  timer.left -= step;
  if (!(timer.left <= 0.0f)) return false;
  if (timer.looping) {
    timer.left += std::max(timer.rate, kMinTimerPeriod);
  } else {
    world.timers.erase(actor);
  }
  return true;
}

// Counts the life span down; whether it ran out. Only a positive Float is a
// life span.
bool life_span_ran_out(script::Vm& vm, const ActorLoop& loop, ObjId actor, float step) {
  const Value& span = SlotReader(vm.db.objects.at(actor))[loop.life_span_slot];
  if (!span.is(script::ValueTag::Float) || !(span.as_float() > 0.0f)) return false;
  const float left = span.as_float() - step;
  set_property_slot(vm, actor, loop.life_span_slot, Value::of_float(left));
  return left <= 0.0f;
}

bool destroyed(script::Vm& vm, ObjId actor) { return vm.db.objects.at(actor).destroyed; }

// The start and end of a step that class_time_add measures. A plain mark
// and the loop's flag, rather than an optional: without profiling the steps
// pay one test each, and no copy of a partly written optional.
[[gnu::always_inline]] inline ProfileMark step_start(const ActorLoop& loop) {
  return loop.profile ? ProfileClock::now() : ProfileMark{};
}
[[gnu::always_inline]] inline void step_end(script::Vm& vm, const ActorLoop& loop, ObjId actor,
                                            std::string_view phase, ProfileMark start) {
  if (loop.profile) class_time_add(vm, actor, phase, start);
}

// Records a per-actor phase; without profiling not even the World is fetched.
[[gnu::always_inline]] inline void record_phase(script::Vm& vm, ActorLoop& loop, std::string_view phase) {
  if (loop.profile) profile_add_actor_phase(true, loop.mark, world_of(vm), phase);
}

// The steps of an actor that is neither destroyed nor skipped as static;
// `cls` is its class, which no step changes. Out of line, so that the
// loop's checks for the actors it skips stay small.
[[gnu::noinline]] void run_actor_steps(script::Vm& vm, ActorLoop& loop, ObjId actor,
                                       std::optional<script::EntryIndex> cls) {
  const std::optional<float> step = throttled_step(vm, loop, actor, cls);
  if (!step) return;
  const float adt = *step;

  if (actor == loop.player_controller) {
    process_input(vm, actor, adt);
    call_event(vm, actor, "PlayerTick", {Value::of_float(adt)});
    reset_input_axes(vm, actor);
  }
  record_phase(vm, loop, "actors: input");

  process_anim_notifies(vm, actor, adt);
  record_phase(vm, loop, "actors: anim");

  set_property_slot(vm, actor, loop.ticked_slot, Value::of_bool(loop.odd_frame));
  ProfileMark start = step_start(loop);
  if (gets_tick_event(vm, cls)) call_event(vm, actor, "Tick", {Value::of_float(adt)});
  step_end(vm, loop, actor, "Tick", start);
  record_phase(vm, loop, "actors: Tick event");
  if (destroyed(vm, actor)) return;

  start = step_start(loop);
  script::SResult<void> state_code = script::tick_state_code(vm, actor, adt);
  step_end(vm, loop, actor, "state code", start);
  if (!state_code.ok()) log_state_code_error(vm, actor, state_code.error());
  record_phase(vm, loop, "actors: state code");

  if (timer_ran_out(world_of(vm), actor, adt) && !destroyed(vm, actor)) {
    call_event(vm, actor, "Timer");
  }
  record_phase(vm, loop, "actors: timer");

  if (life_span_ran_out(vm, loop, actor, adt)) {
    call_event(vm, actor, "LifeSpanExpired");
    (void)destroy_actor(vm, actor);
    return;
  }

  if (controller_class_question(vm, world_of(vm), loop.controller_class, cls)) {
    tick_controller_move(vm, actor, adt);
    tick_controller_rotation(vm, actor);
  }
  record_phase(vm, loop, "actors: controller");

  start = step_start(loop);
  dispatch_physics(vm, actor, adt, loop.collision_ids);
  step_end(vm, loop, actor, "physics", start);
  record_phase(vm, loop, "actors: physics");
}

}  // namespace

std::uint32_t far_throttle_mask(float distance) {
  if (distance > kThrottleOuterDistance) return kThrottleOuterMask;
  if (distance > kThrottleInnerDistance) return kThrottleInnerMask;
  return 0;
}

ActorLoop actor_loop_setup(script::Vm& vm, float dt, bool profile) {
  ActorLoop loop;
  loop.dt = dt;
  loop.frame_count = world_of(vm).frame_count;
  loop.odd_frame = (loop.frame_count & 1) != 0;
  loop.ticked_slot = actor_property_slot(vm, "bTicked");
  loop.life_span_slot = actor_property_slot(vm, "LifeSpan");
  loop.static_slot = actor_property_slot(vm, "bStatic");
  loop.controller_class = vm.db.find_class_by_name("Controller");
  loop.player_controller = world_of(vm).player_controller;
  loop.profile = profile;
  if (profile) loop.mark = ProfileClock::now();
  loop.tick_statics = tick_statics_switch.present();
  loop.throttle_reference = throttle_reference_point(vm, loop.player_controller);
  loop.collision_ids = collision_name_ids(vm);
  return loop;
}

void run_actor_loop(script::Vm& vm, ActorLoop& loop, std::span<const ObjId> actors) {
  // Fetched again after each actor's steps, which may run script code.
  const World* world = &world_of(vm);
  for (const ObjId actor : actors) {
    const script::ScriptObject& record = vm.db.objects.at(actor);
    if (record.destroyed || skipped_as_static(vm, *world, loop, actor, record)) continue;
    run_actor_steps(vm, loop, actor, record.class_entry);
    world = &world_of(vm);
  }
}

}  // namespace qv7::world
