#include "run/gui_reports.h"

#include <ostream>

#include <fmt/format.h>

#include "core/vec3_text.h"
#include "script/objects.h"
#include "script/vm.h"
#include "world/level/tick_world.h"

namespace qv7::run {
namespace {

constexpr float kReportTickDt = 1.0f / 60.0f;

}  // namespace

void tick_frames(script::Vm& vm, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) world::tick_world(vm, kReportTickDt);
}

void list_tiles(script::Vm& vm, const std::vector<world::TileCommand>& tiles, std::ostream& out) {
  for (const world::TileCommand& tile : tiles) {
    const std::string texture = tile.texture ? script::object_name(vm.db, *tile.texture) : std::string();
    out << fmt::format("  tile {} at ({},{}) {}x{}\n", texture, core::float_fixed(tile.x, 0),
                       core::float_fixed(tile.y, 0), core::float_fixed(tile.w, 0),
                       core::float_fixed(tile.h, 0));
  }
}

// Not built yet: the menu, click, HUD and GUI reports need the GUI's
// frame pass and mouse; until then they print nothing.
void report_open_page(script::Vm&, script::ObjId, std::ostream&) {}
void report_hud_debug(script::Vm&, script::ObjId, std::ostream&) {}
void run_click_sequence(script::Vm&, std::ostream&) {}
void report_gui_debug(script::Vm&, std::ostream&) {}

}  // namespace qv7::run
