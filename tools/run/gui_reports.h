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
#include <string_view>
#include <vector>

#include "script/ids.h"
#include "world/canvas/tile_command.h"

namespace qv7::script {
class Vm;
}

namespace qv7::run {

inline constexpr std::string_view kOpenPageSwitch = "QV7_OPEN_PAGE";
inline constexpr std::string_view kTilesSwitch = "QV7_TILES";
inline constexpr std::string_view kClickSwitch = "QV7_CLICK";
inline constexpr std::string_view kClicksSwitch = "QV7_CLICKS";
inline constexpr std::string_view kDragSwitch = "QV7_DRAG";
inline constexpr std::string_view kDumpGuiSwitch = "QV7_DUMP_GUI";
inline constexpr std::string_view kMenuKeysSwitch = "QV7_MENU_KEYS";
inline constexpr std::string_view kTraceCallsSwitch = "QV7_TRACE_CALLS";
inline constexpr std::string_view kAfterTravelSwitch = "QV7_AFTER_TRAVEL";
inline constexpr std::string_view kHudDebugSwitch = "QV7_HUD_DEBUG";
inline constexpr std::string_view kGuiDebugSwitch = "QV7_GUI_DEBUG";

// Ticks after a travel taken during a click: QV7_AFTER_TRAVEL when it is an
// unsigned number (at most kMaxAfterTravelTicks), else 120.
inline constexpr std::uint32_t kDefaultAfterTravelTicks = 120;
inline constexpr std::uint32_t kMaxAfterTravelTicks = 1'000'000;
std::uint32_t after_travel_ticks_from_env();

// `n` world ticks of 1/60 s each, whatever the driver's step; no travel is
// taken between them.
void tick_frames(script::Vm& vm, std::uint32_t n);

// "  tile {} at ({:.0},{:.0}) {:.0}x{:.0}" per tile, in draw order.
void list_tiles(script::Vm& vm, const std::vector<world::TileCommand>& tiles, std::ostream& out);

// QV7_OPEN_PAGE with its nested switches and the recent error lines.
void report_open_page(script::Vm& vm, script::ObjId player_controller, std::ostream& out);
// QV7_HUD_DEBUG: the HUD's items, one pass's tiles grouped, its log lines.
void report_hud_debug(script::Vm& vm, script::ObjId player_controller, std::ostream& out);
// QV7_CLICK in its multi-click form, travel included.
void run_click_sequence(script::Vm& vm, std::ostream& out);
// QV7_GUI_DEBUG: the button style and the tree of open pages.
void report_gui_debug(script::Vm& vm, std::ostream& out);

// One control and its subtree, "    " then two blanks per level. One call
// is one walk: a control met again in it is not printed again, and nothing
// below kMaxGuiDumpDepth levels is printed, so a cyclic tree ends.
void dump_gui_control(script::Vm& vm, script::ObjId control, std::uint32_t depth, std::ostream& out);
inline constexpr std::uint32_t kMaxGuiDumpDepth = 64;

}  // namespace qv7::run
