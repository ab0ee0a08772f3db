#pragma once
// The animation steps of the tick: each actor's channels and notifies, the
// pawns' movement animations, and the attached actors' placement.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "script/ids.h"
#include "world/anim/anim_registry.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The switches of the animation diagnostics (presence, read once).
inline constexpr std::string_view kAnimTraceSwitch = "QV7_ANIM_TRACE";
inline constexpr std::string_view kNotifyDebugSwitch = "QV7_NOTIFY_DEBUG";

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

// The objects waiting for that actor's channel, in list order.
std::vector<script::ObjId> collect_channel_notifies(std::span<const FinishAnimWait> waits,
                                                    script::ObjId actor, std::uint32_t channel);

// Chooses the movement animations of pawns. Not built yet: does nothing.
void update_pawn_movement_anims(script::Vm& vm, float seconds);

// Moves attached actors with their base or bone. Not built yet: does nothing.
void update_attachments(script::Vm& vm);

}  // namespace qv7::world
