/*
 * Reads and grows the per-actor channel lists kept in the World's animation registry. Plain
 * lookups leave the registry as it is; anim_state_mut alone inserts, and it rejects a channel
 * number out of range before touching the map. The two readings return fixed fallback values for
 * missing data, so their callers need no checks of their own.
 */
#include "world/anim/anim_state.h"

#include "anim/pose.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {

namespace {

// The rate a channel without a usable sequence counts as playing at.
constexpr float kIdleSequenceRate = 30.0f;

}  // namespace

ActorAnimState* find_anim_state(World& world, script::ObjId actor) { return world.anim.states.find(actor); }

const ActorAnimState* find_anim_state(const World& world, script::ObjId actor) {
  return world.anim.states.find(actor);
}

AnimChannel* anim_state_mut(script::Vm& vm, script::ObjId actor, std::size_t channel) {
  World& world = world_of(vm);
  if (channel >= kMaxAnimChannels) return nullptr;
  std::vector<AnimChannel>& channels = world.anim.states[actor].channels;
  if (channels.size() <= channel) channels.resize(channel + 1);
  return &channels[channel];
}

float fraction_clamped(const AnimChannel& channel) {
  // Written as a negated test so that a NaN tween_time also counts as no tween.
  if (!(channel.tween_time > 0.0f)) return 1.0f;
  return anim::clamp_nan_low(channel.tween_elapsed / channel.tween_time, 0.0f, 1.0f);
}

float channel_sequence_rate(std::span<const anim::SequenceInfo> sequences, const World& world,
                            script::ObjId actor, std::size_t channel) {
  const ActorAnimState* state = find_anim_state(world, actor);
  if (!state || channel >= state->channels.size()) return kIdleSequenceRate;
  const std::optional<std::size_t> sequence = state->channels[channel].sequence;
  if (!sequence || *sequence >= sequences.size()) return kIdleSequenceRate;
  const float rate = sequences[*sequence].rate;
  // A rate of 24 stays 24 and 0.5 becomes 1; NaN fails the comparison and gives 1 too.
  return rate >= 1.0f ? rate : 1.0f;
}

}  // namespace qv7::world
