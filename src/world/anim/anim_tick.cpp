/*
 * Advances an actor's animation channels and then tells script what happened.
 * process_anim_notifies first moves every channel, gathering crossed notifies and ended channels
 * in a local ChannelEvents, then writes AnimFrame, and only after that raises events, because
 * script may change the registry. Notifies go out before ends, and each end also releases the
 * objects waiting for it in the registry's finish_waits list. Entries leave that list before their
 * latent waits are completed, both at a channel's end and when an actor is destroyed.
 */
#include "world/anim/anim_tick.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "anim/skeleton.h"
#include "core/debug_text.h"
#include "core/env.h"
#include "core/text.h"
#include "script/objects.h"
#include "script/state.h"
#include "script/value_debug.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "script/vm_access.h"
#include "world/anim/anim_state.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {

using script::ObjId;

namespace {

// A notify window reaching back this far past frame 0 holds a notify at 0.
constexpr float kWrapWindowStart = -0.001f;

// Keeps copies, so raising it later needs neither the notify list nor the channel it came from,
// both of which script may have changed by then.
struct FiredNotify {
  script::Name name;
  std::uint32_t channel = 0;
};

// What one call's channels queued for the script, raised once every
// channel has advanced.
struct ChannelEvents {
  std::vector<FiredNotify> notifies;
  // Channel numbers in ascending order, each at most once per call, as advance_channel has one end
  // to report on either of its paths.
  std::vector<std::uint32_t> ended;
};

// The frame positions (lo, hi] a step crossed.
struct FrameWindow {
  float lo = 0.0f;
  float hi = 0.0f;
};

// Must run before channel.frame is moved, because the old position is read from there. With 30
// frames, a looping step from 28 to 33 gives the windows (28, 30] and (-0.001, 3], so a notify at
// time 0.05, which is frame 1.5, fires in the second one.
void queue_crossed_notifies(const std::vector<AnimNotify>& list, const anim::SequenceInfo& info,
                            std::size_t sequence, const AnimChannel& channel, std::uint32_t number,
                            float advanced, ChannelEvents& events) {
  const auto frames = static_cast<float>(info.frames);
  const float old = channel.frame;
  FrameWindow windows[2];
  std::size_t window_count = 1;
  if (advanced < frames) {
    windows[0] = {old, advanced};
  } else {
    windows[0] = {old, frames};
    // With zero frames fmod gives NaN, and no notify can fall in a window that ends in NaN.
    if (channel.looping) windows[window_count++] = {kWrapWindowStart, std::fmod(advanced, frames)};
  }
  const bool debug = notify_debug_switch.present();
  for (std::size_t w = 0; w < window_count; ++w) {
    const FrameWindow window = windows[w];
    for (const AnimNotify& notify : list) {
      const float t = notify.time * frames;
      // The low end is open, so a notify exactly on the frame where the previous step stopped does
      // not fire a second time.
      if (!(window.lo < t && t <= window.hi)) continue;
      if (debug) {
        std::fputs(fmt::format("notify: seq #{} {} frames {} channel {} from {:.2f} to {:.2f} at {:.2f}\n",
                               sequence, core::quoted(info.name), frames, number, window.lo, window.hi, t)
                       .c_str(),
                   stderr);
      }
      events.notifies.push_back({notify.name, number});
    }
  }
}

// Moves one channel on by `dt` seconds; script runs only later.
void advance_channel(const AnimRegistry& registry, const anim::AnimSet& set, AnimChannel& channel,
                     std::uint32_t number, float dt, ChannelEvents& events) {
  // Channel 0 is the base pose and has no layer weight to move. A rate of 0 or less makes the step
  // the largest float, which reaches the target at once; otherwise a weight of 0.2 with rate 2 and
  // dt 0.1 becomes 0.4, or stops at the target if that is nearer.
  if (number != 0 && channel.blend_alpha != channel.blend_target) {
    const float step = channel.blend_rate > 0.0f ? dt * channel.blend_rate : std::numeric_limits<float>::max();
    channel.blend_alpha = channel.blend_target > channel.blend_alpha
                              ? std::min(channel.blend_alpha + step, channel.blend_target)
                              : std::max(channel.blend_alpha - step, channel.blend_target);
  }

  // While a tween runs the frame stands; what is left of the step after
  // the tween's end moves it.
  float left = dt;
  if (channel.tween_time > channel.tween_elapsed) {
    const float remaining = channel.tween_time - channel.tween_elapsed;
    if (remaining >= dt) {
      channel.tween_elapsed += dt;
      left = 0.0f;
    } else {
      channel.tween_elapsed = channel.tween_time;
      // With 0.05 s of tween left and a step of 0.08 s, the tween completes and 0.03 s is left to
      // move the frame.
      left = dt - remaining;
    }
  }

  // Such a channel ends with its tween and plays no frames, so what is left of the step is
  // dropped. Clearing the flag together with playing makes the end reported once: the next call
  // returns at the playing test below.
  if (channel.tween_only) {
    if (channel.tween_elapsed >= channel.tween_time) {
      channel.tween_only = false;
      channel.playing = false;
      events.ended.push_back(number);
    }
    return;
  }
  // A sequence outside the set (the set was swapped under the channel)
  // counts as none.
  if (!channel.sequence || !channel.playing || *channel.sequence >= set.sequences.size()) return;
  const std::size_t sequence = *channel.sequence;
  const anim::SequenceInfo& info = set.sequences[sequence];
  const auto frames = static_cast<float>(info.frames);
  const float advanced = channel.frame + channel.rate * left;

  if (!channel.notify_disabled) {
    // The key holds the address of the set, so notifies are found only through the same shared
    // AnimSet object they were stored under.
    const auto list = registry.notifies.find(NotifyKey{&set, sequence});
    if (list != registry.notifies.end()) {
      queue_crossed_notifies(list->second, info, sequence, channel, number, advanced, events);
    }
  }

  channel.frame = advanced;
  if (channel.frame >= frames) {
    if (channel.looping) {
      // Frame 33 of 30 becomes 3. The divisor is at least 1 because fmod by 0 would leave NaN in
      // the channel's frame.
      channel.frame = std::fmod(channel.frame, std::max(frames, 1.0f));
    } else {
      channel.frame = frames;
      channel.playing = false;
      // A finished layer loses its weight at once unless keep_blend is set. The target is cleared
      // as well, or the next call would start blending the weight back up.
      if (number != 0 && !channel.keep_blend) {
        channel.blend_alpha = 0.0f;
        channel.blend_target = 0.0f;
      }
      events.ended.push_back(number);
    }
  }
}

// AnimEnd goes to the actor's controller when the controller's class has
// an AnimEnd of its own (not the one every actor inherits).
ObjId anim_end_receiver(script::Vm& vm, ObjId actor, std::optional<ObjId> controller) {
  if (!controller) return actor;
  const std::optional<script::Name> name = vm.db.find_name("AnimEnd");
  if (!name) return actor;
  const std::optional<script::EntryIndex> function =
      script::find_object_function(vm, controller, std::nullopt, *name);
  // The lookup can also return the function inherited from Actor, so the full name, compared in
  // any letter case, tells whether the controller's class has its own.
  if (!function || core::ascii_iequals(script::function_full_name(vm.db, *function), "actor.animend")) {
    return actor;
  }
  return *controller;
}

void raise_notify(script::Vm& vm, ObjId actor, const FiredNotify& notify, bool trace) {
  const std::string text(vm.db.name_text_or_bad(notify.name));
  if (core::ascii_lower(text).find("pickup") != std::string::npos) {
    script::push_script_log_uncapped(vm, fmt::format("anim: notify {} raised on channel {}", text, notify.channel));
  }
  // The state is looked up again for each notify, since the script of an earlier one may have
  // moved or removed it. notify_channel is set before the event is called, so it already names the
  // right channel while the event runs.
  if (ActorAnimState* state = find_anim_state(world_of(vm), actor)) state->notify_channel = notify.channel;
  if (trace) {
    std::fputs(fmt::format("anim: notify {} on {} channel {}\n", text, script::debug_text(actor), notify.channel).c_str(),
               stderr);
  }
  (void)call_event(vm, actor, text);
}

void raise_anim_end(script::Vm& vm, ObjId actor, std::uint32_t channel, bool trace) {
  // Read anew for each end, because an event raised before it may have changed the Controller.
  const std::optional<ObjId> controller = script::arg_object(property_ref(vm, actor, "Controller"));
  if (trace) {
    std::fputs(fmt::format("anim: AnimEnd {} channel {} controller {}\n", script::debug_text(actor), channel,
                           script::debug_text(controller))
                   .c_str(),
               stderr);
  }
  const ActorAnimState* state = find_anim_state(world_of(vm), actor);
  // The flag is read after the notifies have run, so a change they made to it counts. It holds
  // back the event only: the waits are released either way, or their waiters would stay suspended
  // after the channel has ended.
  const bool disabled = state && channel < state->channels.size() && state->channels[channel].notify_disabled;
  if (!disabled) {
    (void)call_event(vm, anim_end_receiver(vm, actor, controller), "AnimEnd",
                     {script::Value::of_int(static_cast<std::int32_t>(channel))});
  }
  release_finish_waits(vm, actor, channel);
}

}  // namespace

void process_anim_notifies(script::Vm& vm, ObjId actor, float seconds) {
  World& world = world_of(vm);
  ActorAnimState* state = find_anim_state(world, actor);
  if (!state || !state->anim_data) return;
  // Held for the call: the state's own reference may be replaced by script.
  const anim::SharedAnimSet set = state->anim_data;

  ChannelEvents events;
  for (std::size_t i = 0; i < state->channels.size(); ++i) {
    advance_channel(world.anim, *set, state->channels[i], static_cast<std::uint32_t>(i), seconds, events);
  }
  if (!state->channels.empty()) {
    const AnimChannel& base = state->channels[0];
    if (base.sequence && *base.sequence < set->sequences.size()) {
      // AnimFrame is a fraction of the sequence, so frame 15 of 30 is written as 0.5. Raising the
      // count to 1 avoids a division by zero.
      const auto frames = static_cast<float>(std::max(set->sequences[*base.sequence].frames, 1));
      set_property(vm, actor, "AnimFrame", script::Value::of_float(base.frame / frames));
    }
  }
  if (events.notifies.empty() && events.ended.empty()) return;

  // Script runs from here on: nothing above is held across a call.
  const bool trace = anim_trace_switch.present();
  for (const FiredNotify& notify : events.notifies) raise_notify(vm, actor, notify, trace);
  for (const std::uint32_t channel : events.ended) raise_anim_end(vm, actor, channel, trace);
}

// Returns copies of the ids, so the caller may erase from the list behind `waits` before using
// them.
std::vector<ObjId> collect_channel_notifies(std::span<const FinishAnimWait> waits, ObjId actor,
                                            std::uint32_t channel) {
  std::vector<ObjId> out;
  for (const FinishAnimWait& wait : waits) {
    if (wait.actor == actor && wait.channel == channel) out.push_back(wait.waiter);
  }
  return out;
}

void release_finish_waits(script::Vm& vm, ObjId actor, std::uint32_t channel) {
  std::vector<FinishAnimWait>& waits = world_of(vm).anim.finish_waits;
  const std::vector<ObjId> waiters = collect_channel_notifies(waits, actor, channel);
  if (waiters.empty()) return;
  // The entries go before any wait is completed, so the loop below works on the copied ids and
  // does not depend on the list staying unchanged.
  std::erase_if(waits, [&](const FinishAnimWait& w) { return w.actor == actor && w.channel == channel; });
  for (const ObjId waiter : waiters) {
    // A waiter may have entered another latent wait since it was listed; the name check keeps that
    // one from being cut short.
    if (script::named_latent_wait(vm, waiter) == kAnimLatentWait) script::complete_latent_wait(vm, waiter);
  }
}

void release_destroyed_actor_waits(script::Vm& vm, ObjId actor) {
  std::vector<FinishAnimWait>& waits = world_of(vm).anim.finish_waits;
  std::vector<ObjId> waiters;
  for (const FinishAnimWait& wait : waits) {
    // An actor waiting on itself is left out here: its entry is erased below, but there is no
    // point in resuming an object that is being destroyed.
    if (wait.actor == actor && wait.waiter != actor) waiters.push_back(wait.waiter);
  }
  std::erase_if(waits, [&](const FinishAnimWait& w) { return w.actor == actor || w.waiter == actor; });
  for (const ObjId waiter : waiters) {
    if (script::named_latent_wait(vm, waiter) == kAnimLatentWait) script::complete_latent_wait(vm, waiter);
  }
}

}  // namespace qv7::world
