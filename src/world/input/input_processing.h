#pragma once
// The player controller's input, once per tick: the frame's keys become the
// input properties the script reads during PlayerTick, and the axes go back
// to zero afterwards, so the script never sees last frame's movement.
//
// The commands a binding stands for (input_bindings.h), by first word:
//   Axis <name> [Speed=n] [SpeedBase=n] [Invert=n]   adds to a Float axis
//   Button <name>   Byte 1 while a key bound to it is held, else 0
//   Count <name>    Byte + 1 each tick a key bound to it is held
//   Toggle <name>   flips the Byte's top bit once per press
//   anything else   an exec command, run once per press (exec_command.h)
// The mouse movement goes through the pseudo keys "mousex" and "mousey".

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/ids.h"
#include "script/name_text.h"
#include "world/input/input_state.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The input axis properties of a player input object, in this order.
inline constexpr std::array<script::NameText, 12> kInputAxisNames = {
    "aBaseX",   "aBaseY", "aBaseZ",   "aMouseX", "aMouseY",      "aForward",
    "aTurn",    "aStrafe", "aUp",     "aLookUp", "aArrowRight",  "aArrowUp"};

// The shortest time step a mouse axis divides by (1/240 s): a very short
// frame would otherwise turn a small movement into a huge turn.
inline constexpr float kMinMouseStepSeconds = 0.004166667f;

// One pass: takes the World's input state out for its duration (script
// calls made by exec commands see an empty state, and whatever they change
// there is lost), writes the axes, buttons, counts and toggles to the
// controller, runs the exec commands of the keys pressed since the last
// pass, and puts the state back with the presses, releases and mouse
// movement drained. A pass without a World is a broken invariant.
void process_input(script::Vm& vm, script::ObjId player_controller, float seconds);

// Sets each of the twelve axes the object has to Float 0; an axis the object
// lacks is left alone.
void reset_input_axes(script::Vm& vm, script::ObjId object);

struct MouseSettings {
  float factor = 1.0f;  // the sensitivity over its default, 3
  bool inverted = false;
};
// From the controller's PlayerInput object (MouseSensitivity,
// bInvertMouse), else from the settings' class defaults of PlayerInput.
MouseSettings mouse_settings(script::Vm& vm, script::ObjId player_controller);

// expand_key_binding's commands (input_bindings.h) with their words
// (split_words) and Axis options, expanded the first time the pass meets
// the key and kept in the state while the key's binding text stays the
// same. The list holds until the state next changes.
const std::vector<ExpandedCommand>& expanded_key_commands(InputState& state, std::string_view key);

// The number of the first word "<option>=<number>" (the option's letter
// case free, any "+" after the "=" skipped); words whose number does not
// parse are passed over.
std::optional<float> has_number_option(std::span<const std::string> words,
                                       std::string_view option);

}  // namespace qv7::world
