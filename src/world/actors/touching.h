#pragma once
// Who touches whom. Two actors touch while their touch volumes overlap;
// both get Touch when that starts and UnTouch when it ends, and each one's
// Touching array mirrors the World's record. The events run script code
// that may move, spawn or destroy actors and so re-enter these routines.
// All of these need an attached World.

#include <cstdint>

#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Updates nested deeper than this inside event phases do nothing; a later
// update or the next touch pass catches their actor.
inline constexpr std::uint32_t kMaxTouchDepth = 5;

// Brings the actor's touch set up to date after it was placed, moved or
// resized: touches that ended get UnTouch, then new ones Touch, nearest
// first. It moves nothing itself.
void move_actor_and_touch(script::Vm& vm, script::ObjId actor);

// The tick's touching phase: updates every actor whose touch volume changed
// since its last update; the first pass of a World also updates every
// moving actor that is not static.
void touch_pass(script::Vm& vm);

// Takes a destroyed actor out of the touch bookkeeping: every actor it
// touched loses it and gets UnTouch with it. The actor itself gets no event
// and its own Touching array stays as it was.
void remove_actor_touching(script::Vm& vm, script::ObjId actor);

}  // namespace qv7::world
