#pragma once
// `levels`: every map of the game folder, sorted by name, loaded into a
// fresh runtime over the one package set, run for a number of ticks and
// reported in one row; then the summaries over all maps. Loading and
// ticking a level is handed in, so the survey itself does not depend on
// how a level runs.

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "package/package.h"
#include "run/levels_report.h"
#include "run/run_main.h"
#include "script/vm.h"

namespace qv7::run {

// What a map's run hands back: its row values (the time is the survey's),
// the error-log lines taken out of its world and the natives its runtime
// recorded as called without an implementation.
struct MapRun {
  LevelResult result;
  std::vector<std::string> error_lines;
  std::map<std::string, std::uint64_t> missing_natives;
};
// A level that fails to load: the error's display text.
struct MapLoadFailed {
  std::string error;
};
using MapOutcome = std::variant<MapRun, MapLoadFailed>;

// Reads the configuration, loads the level into `vm` and ticks it `ticks`
// times.
using MapRunner = std::function<MapOutcome(script::Vm& vm, const package::SharedPackage& map,
                                           std::string_view folder, std::uint32_t ticks)>;

// A map package that cannot be read ends the survey with its error after
// the rows printed so far; a level that fails to load gets its own row and
// adds nothing to the summaries. Any other package that cannot be loaded is
// named on `err`, once.
CommandOutcome survey_levels(std::string_view folder, std::uint32_t ticks,
                             const MapRunner& run_map, std::ostream& out, std::ostream& err);

// The real run of one map: the folder's configuration, load_world, then
// `ticks` world ticks of 1/60 s.
MapOutcome run_map_level(script::Vm& vm, const package::SharedPackage& map, std::string_view folder,
                         std::uint32_t ticks);

// `levels`: the survey with every map really run.
CommandOutcome cmd_levels(std::string_view folder, std::uint32_t ticks, std::ostream& out,
                          std::ostream& err);

}  // namespace qv7::run
