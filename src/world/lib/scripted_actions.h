#pragma once
// Actions that debugging switches take on a running level, shared by the
// runner and the viewer: holding keys from the start, triggering actors by
// hand, and steering an actor towards a point on the floor plane.

#include <cstdint>
#include <functional>
#include <string_view>

#include "script/ids.h"
#include "script/value.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// What a scripted trigger passes as both its arguments: the player's pawn
// (the controller's Pawn when it is an Object value naming an object), or
// an Object value naming nothing.
script::Value trigger_instigator(script::Vm& vm);

// Whether the actor's Tag is the name; a Tag that is not a Name counts as
// the name "None".
bool actor_tag_is(script::Vm& vm, script::ObjId actor, script::Name tag);

// Keys held from before the first tick: each comma-separated piece of the
// switch, trimmed, is pressed on the World's input state (an empty piece
// too). The switch is read afresh.
inline constexpr std::string_view kHoldSwitch = "QV7_HOLD";
void press_held_keys(script::Vm& vm);

// The tick before which the single trigger switch fires: QV7_TRIGGER_AT as
// an unsigned 32-bit number, else kDefaultTriggerTick (one past the last
// tick of a default viewer run, so a plain trigger never fires there).
inline constexpr std::uint32_t kDefaultTriggerTick = 60;
std::uint32_t trigger_tick_from_env();

// Sends Trigger(instigator, instigator) to every actor of a copy of the
// actor list that `matches` picks, in list order, after `before_trigger`
// (when set) has seen it. A script error is logged and the walk goes on.
void trigger_matching_actors(script::Vm& vm, const std::function<bool(script::ObjId)>& matches,
                             const std::function<void(script::ObjId)>& before_trigger = {});

// The steering switch "suffix:x,y,z>tx,ty@tick" before tick `t`, for every
// actor whose name ends in "." and the suffix: at the tick it is put at
// (x, y, z) (three numbers needed), and on every tick from then on its
// Acceleration points at (tx, ty) on the floor plane with the length
// kSteerAcceleration (two numbers needed; zero once it stands on the
// target). Number pieces are not trimmed. A malformed value does nothing.
inline constexpr float kSteerAcceleration = 389.0f;
void apply_steer_switch(script::Vm& vm, std::string_view value, std::uint32_t t);

}  // namespace qv7::world
