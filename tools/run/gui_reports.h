#pragma once
// The GUI and HUD part of the end-of-run sequence: switches that open a
// menu page, click, drag and press keys on the script GUI the way a player
// would, and dumps of the HUD's draw list, its items, the GUI styles and
// the tree of open pages. They act on the world as the tick loop left it
// and tick it further where an action needs time to take effect.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "script/ids.h"
#include "world/canvas/tile_command.h"

namespace qv7::script {
class Vm;
}

namespace qv7::run {

// `n` world ticks of 1/60 s each, whatever the driver's step; no travel is
// taken between them.
void tick_frames(script::Vm& vm, std::uint32_t n);

// "  tile {} at ({:.0},{:.0}) {:.0}x{:.0}" per tile, in draw order.
void list_tiles(script::Vm& vm, const std::vector<world::TileCommand>& tiles, std::ostream& out);

void report_open_page(script::Vm& vm, script::ObjId player_controller, std::ostream& out);
void report_hud_debug(script::Vm& vm, script::ObjId player_controller, std::ostream& out);
void run_click_sequence(script::Vm& vm, std::ostream& out);
void report_gui_debug(script::Vm& vm, std::ostream& out);

}  // namespace qv7::run
