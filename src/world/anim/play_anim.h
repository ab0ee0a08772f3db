#pragma once
// Starting sequences on an actor's channels: the one routine behind the
// script's PlayAnim, LoopAnim and TweenAnim, the movement animations and the
// save-game restore, with its two diagnostics in the script log.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "anim/skeleton.h"
#include "core/env.h"
#include "script/ids.h"
#include "world/anim/anim_registry.h"

namespace qv7::script {
class Vm;
class NameTable;
}  // namespace qv7::script

namespace qv7::world {

// Presence switch: no chest probe lines.
inline constexpr std::string_view kNoChestProbeSwitch = "QV7_NO_CHEST_PROBE";
inline constinit core::CachedSwitch no_chest_probe_switch{kNoChestProbeSwitch};

// Starts the sequence `name` (looked up without regard to case) on the
// actor's channel at `rate` times the sequence's own rate (not validated),
// tweening from what the channel played over `tween` seconds. A looping
// start of the sequence a channel already loops only changes its rate. A
// start on channel 0 writes AnimSequence (the Name as given), AnimFrame
// and AnimRate. False, and no channel made, when the actor has no
// animation set, the set no such sequence, or the channel number is
// kMaxAnimChannels or more. A sequence whose name holds "pickup" logs a
// line with its notifies; an actor whose class name holds "chest" logs its
// bones at the sequence's first and last frame (unless QV7_NO_CHEST_PROBE
// is set or the script log is full). Stops with "no world loaded" without
// a World.
bool play_anim(script::Vm& vm, script::ObjId actor, script::Name name, float rate, float tween,
               std::size_t channel, bool looping);

// "{frame:.1}->{function}" for each notify of a sequence.
std::vector<std::string> collect_sequence_names(std::span<const AnimNotify> notifies, const anim::AnimSet& set,
                                                std::size_t sequence, const script::NameTable& names);

}  // namespace qv7::world
