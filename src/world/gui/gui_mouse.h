#pragma once
// The mouse over the open GUI menus. A move stores the pointer on the
// GUIController, feeds a pressed control that captures the mouse, and
// otherwise finds the control under the pointer, which becomes the active
// control in its hover state; a press and a release drive the active
// control's menu state and its delegates. Every fact lives in script
// properties; the hit test reads the Bounds the last drawn frame stored, so
// a driver draws a frame before it clicks.

#include <cstdint>
#include <optional>
#include <vector>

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

// The front-most visible component under (x, y) that accepts input: the
// children first, heaviest first (the earlier of equal weights), wherever
// they lie; then the component itself. A component's "Bounds" hold it
// half-open, left and top edges in. Below kMaxGuiDepth levels nothing is
// hit, so a cycle among "Controls" arrays ends.
std::optional<script::ObjId> gui_hit_test(script::Vm& vm, script::ObjId component, float x, float y);

// The last element of the GUIController's "MenuStack" when it names an
// object; none without a controller, a stack, or an object there.
std::optional<script::ObjId> top_menu_page(script::Vm& vm);

// Appends, depth first, the visible combo boxes whose drop-down list box is
// visible, searching at most 13 levels from `depth` 0.
void collect_open_combos(script::Vm& vm, script::ObjId component, std::vector<script::ObjId>& open,
                         std::uint32_t depth);
// The combo box a component is, or the first among its first three owners.
std::optional<script::ObjId> owning_combo_box(script::Vm& vm, script::ObjId component);
// Runs the combo box's script function HideListBox; an error becomes the
// World's error line "GUI HideListBox: error".
void hide_list_box(script::Vm& vm, script::ObjId combo_box);

}  // namespace qv7::world
