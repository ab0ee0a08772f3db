#include "run/level_command.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "core/game_config.h"
#include "package/set.h"
#include "run/game_vm.h"
#include "sound/mix_file.h"
#include "sound/mix_file_path.h"
#include "world/level/level_load.h"
#include "world/level/tick_world.h"

namespace qv7::run {

CommandOutcome run_level(std::string_view folder, std::string_view map, std::uint32_t ticks,
                         std::ostream& out, const LevelSteps& steps, std::ostream& err) {
  using Clock = std::chrono::steady_clock;
  // The mix is written after the last tick: a path that cannot take it
  // fails before the game loads.
  if (auto checked = sound::check_mix_file_path(); !checked.ok()) return CommandError{checked.error()};
  auto opened = open_game_packages(folder, err);
  if (!opened.ok()) return std::move(opened).error();
  package::PackageSet& packages = *opened.value();
  script::Vm vm = game_vm_over(packages);
  apply_level_flags(vm);

  package::PResult<package::SharedPackage> loaded =
      package::package_set_load(packages, map, package::LoadFailureReport::caller);
  if (!loaded.ok()) return CommandError{loaded.error().text()};
  const Clock::time_point begin_play_start = Clock::now();
  core::GameConfig config = core::load_game_config(std::string(folder));
  if (auto started = world::load_world(vm, std::move(loaded).value(), std::move(config));
      !started.ok()) {
    return CommandError{started.error().text()};
  }

  LevelRun run{.vm = vm, .out = out, .map = std::string(map), .ticks = ticks};
  run.begin_play = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - begin_play_start);
  // QV7_AUDIO_OUT: each world tick's mix, heard from the play camera; its
  // lines go to the error stream, so the report stays as it is.
  std::optional<sound::MixFileRun> mix = sound::MixFileRun::from_env(err);
  std::optional<world::ScopedTickObserver> mixing;
  if (mix) mixing.emplace([&mix, &err](script::Vm& ticked) { mix->after_tick(ticked, err); });
  const LevelExitCode code = run_level_steps(run, steps);
  // A scenario that ends the run leaves its lines before the exit.
  out.flush();
  if (mix) {
    mixing.reset();
    if (auto written = mix->finish(); !written.ok()) return CommandError{written.error()};
  }
  if (run.failed_save) return CommandError{*run.failed_save};
  return code.value_or(0);
}

}  // namespace qv7::run
