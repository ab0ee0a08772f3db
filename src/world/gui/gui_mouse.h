#pragma once
// The mouse over the open GUI menus. A move stores the pointer on the
// GUIController, feeds a pressed control that captures the mouse, and
// otherwise finds the control under the pointer, which becomes the active
// control in its hover state; a press and a release drive the active
// control's menu state and its delegates. Every fact lives in script
// properties; the hit test reads the Bounds the last drawn frame stored, so
// a driver draws a frame before it clicks.

#include <optional>

#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Moves the pointer to (x, y) canvas pixels. Needs an attached World.
void gui_mouse_move(script::Vm& vm, float x, float y);
// Presses (true) or releases (false) the button where the pointer is.
// Needs an attached World.
void gui_mouse_button(script::Vm& vm, bool pressed);

// The last element of the GUIController's "MenuStack" when it names an
// object; none without a controller, a stack, or an object there.
std::optional<script::ObjId> top_menu_page(script::Vm& vm);

}  // namespace qv7::world
