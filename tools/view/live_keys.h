#pragma once
// SDL's keys and mouse buttons as the key codes the input bindings name
// (world/input/key_names.h). Keys go by position (scancode), so W, A, S
// and D stay where they are on any keyboard layout. Both Shift keys are
// "Shift", both Ctrl keys "Ctrl", both Alt keys "Alt", as the bindings
// write them; the keypad's Enter is Enter.

#include <cstdint>
#include <string_view>

namespace qv7::view {

// The key code of an SDL scancode; 0 for a key the bindings cannot name.
uint32_t key_code_of_scancode(int scancode);
// The key code of an SDL mouse button (1 left, 2 middle, 3 right); 0 for
// the others.
uint32_t key_code_of_mouse_button(int button);
// The wheel turned away from the user is MouseWheelUp.
uint32_t key_code_of_wheel(int steps_away);

// The binding name of a key code, lower-cased as the input state keeps it
// ("w", "leftmouse"); empty for 0 and codes without a name.
std::string_view bound_key_name(uint32_t code);

}  // namespace qv7::view
