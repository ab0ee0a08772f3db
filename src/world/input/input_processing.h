#pragma once
// The player controller's input, once per tick: the frame's keys become the
// input properties the script reads during PlayerTick, and the axes go back
// to zero afterwards, so the script never sees last frame's movement.

#include <array>
#include <string_view>

#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The input axis properties of a player input object, in this order.
inline constexpr std::array<std::string_view, 12> kInputAxisNames = {
    "aBaseX",   "aBaseY", "aBaseZ",   "aMouseX", "aMouseY",      "aForward",
    "aTurn",    "aStrafe", "aUp",     "aLookUp", "aArrowRight",  "aArrowUp"};

// Turns the frame's input state into binding commands and axis values on
// the controller. Not built yet: the properties are left as they are.
void process_input(script::Vm& vm, script::ObjId player_controller, float seconds);

// Sets each of the twelve axes the object has to Float 0; an axis the object
// lacks is left alone.
void reset_input_axes(script::Vm& vm, script::ObjId object);

}  // namespace qv7::world
