#pragma once
// The scripted actions and watches of a `level` run that act before the
// world tick: triggering actors, watching their state, queueing a save or a
// load, listing animation channels, setting truth values, steering actors,
// switching an actor's collision off, and the walk-about with its
// statistics. Their set-up switches (QV7_HOLD, QV7_TRIGGER_AT,
// QV7_TRACE_FROM, QV7_WALKABOUT) are read once; the per-tick ones afresh
// on every tick. Everything goes to the run's output.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "anim/skeleton.h"
#include "core/env.h"
#include "core/switch_text.h"
#include "world/anim/anim_registry.h"

#include "run/level_steps.h"

namespace qv7::script {
class Vm;
}

namespace qv7::run {

// Triggers every actor whose Tag is the text (interned as a name) or, for
// "@name", every actor whose name ends in "." and the rest of the text;
// "triggering {name}" is printed before each Trigger call.
void fire_trigger_by_tag(script::Vm& vm, std::string_view text, std::ostream& out);

// One animation channel as the channel watch lists it: "ch{} {} a{:.2}
// f{:.1}/{} r{:.2} bone {}" with its position, its sequence's name and
// frame count in `anim` (empty and 0 without one), its blend alpha, frame
// and rate, and its blend bone (None or Some("bone")). None for a channel
// that is not listed: one whose alpha is not above 0.001, or that has no
// sequence and is not tweening into one.
std::optional<std::string> format_anim_channel(std::size_t position, const world::AnimChannel& channel,
                                               const anim::AnimSet* anim);
// The listed channels' texts, in channel order.
std::vector<std::string> collect_channel_texts(std::span<const world::AnimChannel> channels,
                                               const anim::AnimSet* anim);

// A per-tick switch of the form value@tick, read once per run: its value when the
// tick parses and is `t`, else none.
std::optional<std::string> switch_value_at_tick(const core::CachedSwitch& value_switch, std::uint32_t t,
                                                core::AtSign at);

// The slot QV7_SAVE saves into, when its value names a tick: a slot that
// is not a number is slot 0, as the save queue reads a text.
std::optional<std::int32_t> queued_save_slot();

// The slot QV7_LOAD loads, when its value names a tick: the slot its
// "OPEN ?LOAD=" line asks for (none when that holds no slot number).
std::optional<std::int32_t> loaded_save_slot();

// After the world tick of a pass whose QV7_SAVE step queued the player's
// save: keeps the save's failure, if it was not written, as the run's
// failed save (keep_failed_save).
void note_queued_save_outcome(LevelRun& run);

// Set-up steps 3 and 5, tick steps 1 to 10, 17 and 27, after-loop step 1.
void add_tick_action_steps(LevelSteps& steps);

}  // namespace qv7::run
