#pragma once
// What the animation natives share: their argument readings, the channel
// they act on, and the trace lines QV7_ANIM_TRACE switches on.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "anim/anim_types.h"
#include "anim/skeleton.h"
#include "script/ids.h"
#include "script/value.h"
#include "world/anim/anim_registry.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

struct World;

// A channel argument: the integer reading, negative numbers as 0; channel
// 0 when absent.
std::uint32_t anim_channel_arg(std::span<const script::Value> args, std::size_t i);

// A number argument raised to at least 0 (NaN gives 0); 0 when absent.
float anim_tween_arg(std::span<const script::Value> args, std::size_t i);

// The text of a name argument (a Name value; "None" for anything else, and
// "<bad name>" for an index outside the name table).
std::string anim_name_arg_text(script::Vm& vm, std::span<const script::Value> args, std::size_t i);

// The actor's existing channel of that number, or null; nothing is created.
AnimChannel* existing_anim_channel(World& world, script::ObjId actor, std::uint32_t channel);

// A channel of an actor with an animation set, and the sequence it plays
// (null when it has none, or one outside the set).
struct AnimChannelRef {
  anim::SharedAnimSet set;
  AnimChannel* channel = nullptr;
  const anim::SequenceInfo* sequence = nullptr;
};
// None when the actor has no set, no state or no such channel. Use the
// channel before anything else changes the registry.
std::optional<AnimChannelRef> anim_channel_ref(script::Vm& vm, script::ObjId actor, std::uint32_t channel);

// Whether QV7_ANIM_TRACE is set (read once).
bool anim_trace_on();
// Writes the line to the error stream.
void anim_trace(const std::string& line);
// The object's name in the debug form of an optional text: Some("name"), or
// None when the value does not name an object of the table.
std::string optional_object_name(script::Vm& vm, std::optional<script::ObjId> object);

}  // namespace qv7::world
