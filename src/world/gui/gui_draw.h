#pragma once
// Drawing the open GUI menus into the frame's tile list: the pages of the
// GUIController's menu stack, bottom first, each a tree of components laid
// out, given their OnPreDraw and OnDraw turns and drawn by class; then the
// drop-down lists of open combo boxes over every page. Drawing stores each
// visible component's rectangle in its "Bounds" and "ClientBounds", which
// its children's layout and the mouse read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "script/ids.h"
#include "world/canvas/tile_command.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Components nested deeper than this below their page are not drawn (nor
// hit by the mouse), so a cycle among "Controls" arrays ends.
inline constexpr std::uint32_t kMaxGuiDepth = 16;

// Draws the menu stack on a canvas of width by height pixels; nothing
// without a GUIController or a "MenuStack" array. Needs an attached World.
void draw_menu_stack(script::Vm& vm, script::ObjId canvas, std::uint32_t width, std::uint32_t height);

// A slider's track across its middle and its square thumb, which travels
// over the width less its own size.
void draw_slider(script::Vm& vm, script::ObjId slider, TileRect rect);
// A list's style image, then its visible rows from "Top": the selected
// row's highlight under its text.
void draw_gui_list(script::Vm& vm, script::ObjId list, TileRect rect, float canvas_width);
// The rows a list of `items` shows: its "ItemsPerPage", or the
// "MaxVisibleItems" of a combo box among its first three owners, at most
// `items`; all of them when that is not above 0.
std::size_t list_visible_rows(script::Vm& vm, script::ObjId list, std::size_t items);

}  // namespace qv7::world
