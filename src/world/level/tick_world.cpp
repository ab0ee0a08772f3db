/*
 * Runs one frame of the attached World: tick_world_steps does the work in order and tick_world
 * then calls the observer. A paused frame stops after player input and interactions. Otherwise the
 * clock and frame count advance first, and the later passes read the World through them. The
 * level's own state is handled before the actors run, and a level change is only noted in
 * pending_travel, for the driver to take after the tick. Steps fetch the World anew through
 * world_of instead of handing one reference through.
 */
#include "world/level/tick_world.h"

#include <utility>
#include <vector>

#include "core/env.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "script/vm_access.h"
#include "world/actors/actor_shapes.h"
#include "world/actors/collision_name_ids.h"
#include "world/actors/touching.h"
#include "world/anim/anim_tick.h"
#include "world/collision/actor_collision.h"
#include "world/collision/actor_readings.h"
#include "world/level/book_fight_hook.h"
#include "world/level/tick_actor_loop.h"
#include "world/level/tick_profiling.h"
#include "world/level/vendor_wait.h"
#include "world/lib/destroy.h"
#include "world/lib/interaction.h"
#include "world/lib/movies.h"
#include "world/lib/player.h"
#include "world/lib/property_access.h"
#include "world/lib/service_routines.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/nav/sight.h"
#include "world/particles/emitter_tick.h"
#include "world/save/save_flow.h"

namespace qv7::world {

using script::ObjId;
using script::Value;

namespace {

constinit core::CachedSwitch tick_profile_switch{kTickProfileSwitch};
constinit core::CachedSwitch no_baked_sync_switch{kNoBakedSyncSwitch};

constexpr std::uint64_t kBookHookPeriod = 30;
constexpr std::uint64_t kVendorWaitPeriod = 20;
// The LevelAction with which the level's script asks for a save.
constexpr std::uint8_t kLevelActionSave = 2;

// The start of the pre-passes and the end of each, for the profile.
struct PrePassTimes {
  // Left at their defaults when profiling is off; level_state_pass reads them only when it is on.
  ProfileMark start{};
  ProfileMark perception_done{};
  ProfileMark sync_done{};
};

// A TimeDilation of 2 turns a step of 0.05 into 0.1. Zero or a negative value leaves the step as
// it came, so dilation cannot stop or reverse the clock.
float dilated_step(script::Vm& vm, float dt) {
  const std::optional<ObjId> level_info = world_of(vm).level_info;
  if (!level_info) return dt;
  const float dilation = script::arg_float(property_ref(vm, *level_info, "TimeDilation"));
  return dilation > 0.0f ? dt * dilation : dt;
}

bool paused(script::Vm& vm) {
  const std::optional<ObjId> level_info = world_of(vm).level_info;
  return level_info && actor_object(vm, *level_info, "Pauser").has_value();
}

// Brings the collision world's per-owner tables in line with the actors'
// collision flags; the first time also bakes the bounds of world geometry.
void baked_collision_sync(script::Vm& vm) {
  const std::vector<ObjId> owners = collision_actor_list(world_of(vm).collision);
  if (!world_of(vm).baked_sync_done) {
    // Kept in the World, so the geometry pass runs once for each World, while the loop at the end
    // runs at every call.
    world_of(vm).baked_sync_done = true;
    ObjectSet geometry;
    collect_world_geometry_actors(vm, owners, geometry);
    std::vector<ObjId> baked;
    for (const ObjId owner : owners) {
      if (geometry.contains(owner)) baked.push_back(owner);
    }
    actor_collision_bounds(world_of(vm).collision, baked);
  }
  for (const ObjId owner : owners) (void)sync_actor_collision(vm, owner);
}

// LevelAction 2 is acknowledged on the second tick in a row that sees it.
void save_request_handshake(script::Vm& vm, ObjId level_info) {
  if (script::arg_byte(property_ref(vm, level_info, "LevelAction")) != kLevelActionSave) return;
  World& world = world_of(vm);
  if (!world.save_request_seen) {
    world.save_request_seen = true;
    return;
  }
  world.save_request_seen = false;
  set_property(vm, level_info, "LevelAction", Value::of_byte(0));
  script::push_script_log_uncapped(vm, "engine: save requested (not implemented yet)");
}

// Counts down only while NextURL is a non-empty string. With NextSwitchCountdown at 0.5 and steps
// of 0.2 it goes 0.3, 0.1, -0.1, and the third tick asks for the travel.
void level_switch_countdown(script::Vm& vm, ObjId level_info, float dt) {
  const Value& url_value = property_ref(vm, level_info, "NextURL");
  if (!url_value.is(script::ValueTag::Str) || url_value.as_str().empty()) return;
  // Copied because url_value refers to the property itself, which is emptied below before the text
  // is handed on.
  std::string url = url_value.as_str();
  const float countdown =
      script::arg_float(property_ref(vm, level_info, "NextSwitchCountdown")) - dt;
  set_property(vm, level_info, "NextSwitchCountdown", Value::of_float(countdown));
  if (!(countdown <= 0.0f)) return;
  // Emptied so that the next tick finds no URL and does not ask for the same travel again.
  set_property(vm, level_info, "NextURL", Value::of_str(""));
  world_of(vm).pending_travel = std::move(url);
}

void level_state_pass(script::Vm& vm, ObjId level_info, float dt, bool profile,
                      const PrePassTimes& pre) {
  // The clock has already advanced for this frame, so scripts run from here on read the new time.
  set_property(vm, level_info, "TimeSeconds", Value::of_float(world_of(vm).clock));
  dispatch_movie_ended(vm);

  const std::optional<ProfileMark> particles_start = profile_start(profile);
  tick_emitters(vm, dt);
  if (particles_start) {
    // Recorded only now, and only with a LevelInfo, though the first two
    // phases ran before the level state.
    World& world = world_of(vm);
    profile_add_time(world, "pre: perception", pre.perception_done - pre.start);
    profile_add_time(world, "pre: baked collision sync", pre.sync_done - pre.perception_done);
    profile_add_time(world, "pre: particles", ProfileClock::now() - *particles_start);
  }

  for (const ObjId emitter : refresh_emitter_actors(vm)) (void)destroy_actor(vm, emitter);
  save_request_handshake(vm, level_info);
  level_switch_countdown(vm, level_info, dt);
}

}  // namespace

namespace {

// One for the whole process, not for each World, so it stays in place when travel replaces the
// World.
TickObserver tick_observer;

void tick_world_steps(script::Vm& vm, float dt_in) {
  vm.work.top_up();
  // One answer for the whole tick, so the phases it records belong together.
  const bool profile = tick_profile_switch.present();
  const float dt = dilated_step(vm, dt_in);
  release_destroyed_actors(vm);

  // Clock and frame_count stand still during a pause, so the periodic hooks and the first-tick
  // event below count unpaused frames only. Destroyed actors have been released by now either way.
  if (paused(vm)) {
    ensure_player_input(vm);
    interaction_tick(vm, dt);
    return;
  }

  World& world = world_of(vm);
  world.clock += dt;
  world.frame_count += 1;
  const std::uint64_t frame = world.frame_count;
  // A copy, because scripts run during the frame may spawn or destroy actors and so change the
  // World's list. An actor spawned after this point is not in the list given to the loop.
  const std::vector<ObjId> actors = world.actors;

  if (frame % kBookHookPeriod == 0) book_fight_hook(vm, actors);

  PrePassTimes pre;
  if (profile) pre.start = ProfileClock::now();
  see_player_pass(vm);
  if (profile) pre.perception_done = ProfileClock::now();
  if (!no_baked_sync_switch.present()) baked_collision_sync(vm);
  if (profile) pre.sync_done = ProfileClock::now();

  if (const std::optional<ObjId> level_info = world_of(vm).level_info) {
    level_state_pass(vm, *level_info, dt, profile, pre);
  }

  // Sent after the pre-passes and before the first player input; a level that starts paused gets
  // it on its first unpaused frame.
  if (frame == 1) {
    if (const std::optional<ObjId> player = world_of(vm).player_controller) {
      call_event(vm, *player, "OnEnginePreFirstTick", {Value::of_bool(world_of(vm).loaded_from_save)});
    }
  }

  // Taken after the pre-passes, which have their own times. The phases below follow one another on
  // this mark, so "actors" also includes rebuilding the shapes and setting up the loop.
  ProfileMark mark{};
  if (profile) mark = ProfileClock::now();
  ensure_player_input(vm);
  interaction_tick(vm, dt);
  profile_add(profile, mark, world_of(vm), "player");

  rebuild_actor_shapes(vm);
  world_of(vm).collision_name_ids = collision_name_ids(vm);

  ActorLoop loop = actor_loop_setup(vm, dt, profile);
  run_actor_loop(vm, loop, actors);

  profile_add(profile, mark, world_of(vm), "actors");
  touch_pass(vm);
  profile_add(profile, mark, world_of(vm), "touching");
  update_pawn_movement_anims(vm, dt);
  profile_add(profile, mark, world_of(vm), "movement anims");
  update_attachments(vm);
  profile_add(profile, mark, world_of(vm), "animation");

  // Runs on frames 20, 40, 60 and so on, meeting the book hook's period of 30 on every 60th. This
  // and the save queue come after the last profile_add, so no phase counts them.
  if (frame % kVendorWaitPeriod == 0) vendor_wait(vm);
  process_save_queue(vm);
}

}  // namespace

// The steps are a function of their own so that their early return on a paused frame still leads
// to the observer.
void tick_world(script::Vm& vm, float dt) {
  tick_world_steps(vm, dt);
  if (tick_observer) tick_observer(vm);
}

// Guards nest: with A set and then B, ending B brings A back. They must end in the reverse order
// of their making, or an ended guard's observer is put back.
ScopedTickObserver::ScopedTickObserver(TickObserver observer)
    : replaced_(std::exchange(tick_observer, std::move(observer))) {}

ScopedTickObserver::~ScopedTickObserver() { tick_observer = std::move(replaced_); }

}  // namespace qv7::world
