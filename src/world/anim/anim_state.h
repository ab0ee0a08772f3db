#pragma once
// An actor's animation state and channels in the World's registry: the
// accessor that creates them on first use and two small channel readings.

#include <cstddef>
#include <span>

#include "anim/skeleton.h"
#include "script/ids.h"
#include "world/anim/anim_registry.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

struct World;

// The actor's state, or null when it never animated.
ActorAnimState* find_anim_state(World& world, script::ObjId actor);
const ActorAnimState* find_anim_state(const World& world, script::ObjId actor);

// The actor's channel of that number, for writing: the state is created
// when missing and channels are appended with their defaults until the list
// holds that number, so channel 3 of a new actor creates channels 0 to 3.
// A number of kMaxAnimChannels or more creates nothing and gives null.
// Stops with "no world loaded" without a World. Use the channel before the
// next change of the registry: a later insertion may move it.
AnimChannel* anim_state_mut(script::Vm& vm, script::ObjId actor, std::size_t channel);

// The tween's progress as a weight factor: 1 when the channel has no tween
// time, else elapsed / time within [0, 1] (NaN gives 0).
float fraction_clamped(const AnimChannel& channel);

// The frames per second of the sequence playing on the actor's channel,
// raised to at least 1; 30 when the actor has no such channel, the channel
// no sequence or one outside `sequences`.
float channel_sequence_rate(std::span<const anim::SequenceInfo> sequences, const World& world,
                            script::ObjId actor, std::size_t channel);

}  // namespace qv7::world
