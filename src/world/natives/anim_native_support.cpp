/*
 * Turns raw script arguments into values the animation natives can use unchecked, and finds the
 * channel they act on. Lookups go from the actor's state to the channel, and anim_channel_ref adds
 * the animation set and the sequence. None of them creates a channel, so a query leaves the
 * channel list as it was.
 */
#include "world/natives/anim_native_support.h"

#include <cstdio>

#include "core/debug_fmt.h"
#include "core/env.h"
#include "script/native_args.h"
#include "script/objects.h"
#include "script/vm.h"
#include "world/anim/anim_set_lookup.h"
#include "world/anim/anim_state.h"
#include "world/anim/anim_tick.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/natives/native_support.h"

namespace qv7::world {

std::uint32_t anim_channel_arg(std::span<const script::Value> args, std::size_t i) {
  // Without the test, -1 would turn into 4294967295. Large numbers pass through here and are
  // stopped by the bounds check in existing_anim_channel.
  const std::int32_t n = script::int_arg(args, i);
  return n < 0 ? 0u : static_cast<std::uint32_t>(n);
}

float anim_tween_arg(std::span<const script::Value> args, std::size_t i) {
  const float t = script::float_arg(args, i);
  // NaN fails this comparison and so becomes 0; std::max(t, 0.0f) would let it through.
  return t > 0.0f ? t : 0.0f;
}

std::string anim_name_arg_text(script::Vm& vm, std::span<const script::Value> args, std::size_t i) {
  return std::string(vm.db.name_text_or_bad(script::arg_name(script::native_arg(args, i))));
}

AnimChannel* existing_anim_channel(World& world, script::ObjId actor, std::uint32_t channel) {
  ActorAnimState* state = find_anim_state(world, actor);
  if (!state || channel >= state->channels.size()) return nullptr;
  return &state->channels[channel];
}

std::optional<AnimChannelRef> anim_channel_ref(script::Vm& vm, script::ObjId actor, std::uint32_t channel) {
  AnimChannelRef ref;
  // The set is resolved first, so that nothing this lookup does can leave the channel pointer
  // stale.
  ref.set = actor_anim_data(vm, actor);
  if (!ref.set) return std::nullopt;
  ref.channel = existing_anim_channel(world_of(vm), actor, channel);
  if (!ref.channel) return std::nullopt;
  // Index 12 in a set of 10 sequences leaves the sequence null, yet the channel is still returned.
  if (const std::optional<std::size_t> sequence = ref.channel->sequence;
      sequence && *sequence < ref.set->sequences.size()) {
    ref.sequence = &ref.set->sequences[*sequence];
  }
  return ref;
}

bool anim_trace_on() { return anim_trace_switch.present(); }

void anim_trace(const std::string& line) { std::fputs(line.c_str(), stderr); }

std::string optional_object_name(script::Vm& vm, std::optional<script::ObjId> object) {
  std::optional<std::string> name;
  if (existing_object(vm, object)) name = script::object_name(vm.db, *object);
  return core::debug_string(name);
}

}  // namespace qv7::world
