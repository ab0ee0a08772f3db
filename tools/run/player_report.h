#pragma once
// The player block of the end-of-run sequence: the player controller and
// its pawn as the game's script left them, with the GUI and HUD reports
// run at fixed points inside it, and the world reports for zones, terrain,
// bone attachments and animation. Also the small list filters the runner's
// scenarios share.

#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "script/ids.h"
#include "script/value.h"

namespace qv7::script {
class Vm;
}

namespace qv7::run {

inline constexpr std::string_view kZoneDebugSwitch = "QV7_ZONE_DEBUG";
inline constexpr std::string_view kTerrainDebugSwitch = "QV7_TERRAIN_DEBUG";
inline constexpr std::string_view kAttachDebugSwitch = "QV7_ATTACH_DEBUG";
inline constexpr std::string_view kAnimDebugSwitch = "QV7_ANIM_DEBUG";

// Nothing without a player controller; without a pawn the controller
// block, the open-page report and "no pawn".
void report_player(script::Vm& vm, std::ostream& out);

// The actors, in order, whose vulnerableToClass names an object whose own
// name is exactly "EmbrixcastFireSpell".
std::vector<script::ObjId> filter_spell_vulnerable(script::Vm& vm,
                                                   std::span<const script::ObjId> actors);

// The own names of the objects the values refer to, in order; other values
// are left out.
std::vector<std::string> object_value_names(script::Vm& vm, std::span<const script::Value> values);

}  // namespace qv7::run
