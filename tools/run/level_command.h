#pragma once
// `level`: one map of the game folder loaded into a runtime of its own and
// run headlessly for a number of fixed ticks, through the driver's step
// tables; then the summary line and the end reports.

#include <cstdint>
#include <iostream>
#include <ostream>
#include <string_view>

#include "run/level_steps.h"
#include "run/run_main.h"

namespace qv7::run {

// Loads the game, its classes, the map package and the level (a failure
// there is the command's error, printed by nobody here), then runs `steps`.
// The exit code is 0, or the code of the step that ended the run; a save
// of the runner's own that was not written is the command's error, after
// the reports. The map name is kept as typed for the summary line.
// QV7_AUDIO_OUT's lines go to `err`, and the names of the packages that
// could not be loaded.
CommandOutcome run_level(std::string_view folder, std::string_view map, std::uint32_t ticks,
                         std::ostream& out, const LevelSteps& steps = driver_steps(), std::ostream& err = std::cerr);

}  // namespace qv7::run
