#pragma once
// The animation steps of the tick: each actor's channels and notifies, the
// pawns' movement animations, and the attached actors' placement.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/env.h"
#include "script/ids.h"
#include "world/anim/anim_registry.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The switches of the animation diagnostics (presence, read once).
inline constexpr std::string_view kAnimTraceSwitch = "QV7_ANIM_TRACE";
inline constexpr std::string_view kNotifyDebugSwitch = "QV7_NOTIFY_DEBUG";
inline constinit core::CachedSwitch anim_trace_switch{kAnimTraceSwitch};
inline constinit core::CachedSwitch notify_debug_switch{kNotifyDebugSwitch};

// Advances the actor's channels by `seconds`: layer weights toward their
// targets, tweens, frame positions with looping or holding at the end. Then
// writes AnimFrame from channel 0, calls the notifies whose frame positions
// were crossed, and raises AnimEnd for the channels that ended (on the
// controller when its class has its own AnimEnd, else on the actor),
// releasing their FinishAnim waits. Every channel advances before any script
// runs. An actor without a resolved animation set does nothing. Stops with
// "no world loaded" without a World.
void process_anim_notifies(script::Vm& vm, script::ObjId actor, float seconds);

// Removes every FinishAnim wait on that actor's channel and completes the
// waiters' latent waits that are still "anim".
void release_finish_waits(script::Vm& vm, script::ObjId actor, std::uint32_t channel);

// For an actor being destroyed: it never ticks again, so its channels
// never end. Removes every FinishAnim wait on it, completing the waiters'
// "anim" waits as the end of the channel would, and the actor's own waits
// on others.
void release_destroyed_actor_waits(script::Vm& vm, script::ObjId actor);

// The objects waiting for that actor's channel, in list order.
std::vector<script::ObjId> collect_channel_notifies(std::span<const FinishAnimWait> waits,
                                                    script::ObjId actor, std::uint32_t channel);

// Chooses the locomotion animations of the pawns that ask for them
// (movement_anims.cpp). Stops with "no world loaded" without a World.
void update_pawn_movement_anims(script::Vm& vm, float seconds);

// Places every actor hung on a bone on that bone, in ascending ObjId of
// the attached actor, and forgets the entries of destroyed actors
// (attachments.cpp). Actors merely based on another move with the movement
// code, not here. Stops with "no world loaded" without a World.
void update_attachments(script::Vm& vm);

}  // namespace qv7::world
