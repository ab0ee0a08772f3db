#pragma once
// Drawing the open GUI menus into the frame's tile list: the pages of the
// GUIController's menu stack, bottom first, each a tree of components laid
// out, given their OnPreDraw and OnDraw turns and drawn by class; then the
// drop-down lists of open combo boxes over every page.

#include <cstdint>

#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Draws the menu stack on a canvas of width by height pixels; nothing
// without a GUIController or a "MenuStack" array. Needs an attached World.
void draw_menu_stack(script::Vm& vm, script::ObjId canvas, std::uint32_t width, std::uint32_t height);

}  // namespace qv7::world
