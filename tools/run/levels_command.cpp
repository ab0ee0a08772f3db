/*
 * Surveys the maps of one folder: the packages are opened once, then each map is loaded and ticked
 * in a Vm of its own and gets its row before the next one starts. A level's load failure travels
 * as a value, so the survey can print it and go on, while a package error ends the command. The
 * error lines and missing natives of the maps that ran are gathered for the tables after the last
 * row.
 */
#include "run/levels_command.h"

#include <chrono>
#include <string>
#include <utility>

#include "core/game_config.h"

#include "package/load_warnings.h"
#include "package/set.h"
#include "run/game_vm.h"
#include "world/level/level_load.h"
#include "world/level/tick_world.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::run {
namespace {

// A constant, so the survey does not follow the QV7_TICK_DT step that `level` uses.
constexpr float kSurveyTickDt = 1.0f / 60.0f;

}  // namespace

MapOutcome run_map_level(script::Vm& vm, const package::SharedPackage& map, std::string_view folder,
                         std::uint32_t ticks) {
  core::GameConfig config = core::load_game_config(std::string(folder));
  if (auto started = world::load_world(vm, map, std::move(config)); !started.ok()) {
    return MapLoadFailed{started.error().text()};
  }
  for (std::uint32_t t = 0; t < ticks; ++t) world::tick_world(vm, kSurveyTickDt);
  world::World& world = world::world_of(vm);
  MapRun run;
  run.result.actors = world.actors.size();
  run.result.player = world.player_controller.has_value();
  // Moved out first and counted from the copy, since the world's log is empty afterwards.
  run.error_lines = std::exchange(world.error_log, {});
  run.result.error_lines = run.error_lines.size();
  run.missing_natives = vm.missing_natives;
  run.result.missing_natives = run.missing_natives.size();
  return run;
}

CommandOutcome cmd_levels(std::string_view folder, std::uint32_t ticks, std::ostream& out,
                          std::ostream& err) {
  return survey_levels(folder, ticks, run_map_level, out, err);
}

CommandOutcome survey_levels(std::string_view folder, std::uint32_t ticks,
                             const MapRunner& run_map, std::ostream& out, std::ostream& err) {
  using Clock = std::chrono::steady_clock;
  auto opened = open_game_packages(folder, err);
  if (!opened.ok()) return std::move(opened).error();
  package::PackageSet& packages = *opened.value();

  LevelsSummary summary;
  for (const std::string& name : sorted_map_names(package::package_list(packages))) {
    // Nothing of the previous map's runtime is kept; the packages it read
    // stay cached in the set.
    script::Vm vm = game_vm_over(packages);
    auto map = package::load_named_package(packages, name);
    // Leaves before the summary is printed; the rows already written stay.
    if (!map.ok()) return CommandError{std::move(map).error()};
    // The time covers loading the level and its ticks, but not reading the map package above.
    const Clock::time_point start = Clock::now();
    MapOutcome outcome = run_map(vm, map.value(), folder, ticks);
    const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start);
    if (const auto* failed = std::get_if<MapLoadFailed>(&outcome)) {
      out << level_load_failed_row(name, failed->error);
      continue;
    }
    MapRun& run = std::get<MapRun>(outcome);
    run.result.took = took;
    out << level_row(name, run.result);
    summary.add_map(run.error_lines, run.missing_natives);
  }
  print_levels_summary(summary, out);
  // The exit code is 0 even when levels failed to load or scripts logged errors; only the rows and
  // tables tell.
  return std::uint32_t{0};
}

}  // namespace qv7::run
