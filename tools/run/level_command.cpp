#include "run/level_command.h"

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/env.h"
#include "core/game_config.h"
#include "core/output_path.h"
#include "package/game_files.h"
#include "package/load_warnings.h"
#include "package/set.h"
#include "run/game_vm.h"
#include "run/save_load_check.h"
#include "run/tick_actions.h"
#include "sound/mix_file.h"
#include "sound/mix_file_path.h"
#include "world/level/level_load.h"
#include "world/level/tick_world.h"
#include "world/save/save_slots.h"

namespace qv7::run {
namespace {

// The slot files of the saves the runner itself makes: outputs of the run.
std::vector<core::NamedOutput> runner_save_slots(std::string_view folder) {
  std::vector<core::NamedOutput> slots;
  if (const std::optional<std::int32_t> slot = queued_save_slot()) {
    slots.push_back({"the QV7_SAVE slot", world::save_slot_path(folder, *slot)});
  }
  if (core::env_u32(kSaveLoadSwitch)) {
    slots.push_back({"the QV7_SAVELOAD slot", world::save_slot_path(folder, kSaveLoadSlot)});
  }
  return slots;
}

// The mix may not be the slot file of a save the runner itself makes (the
// one written last would take the other's place), nor the one QV7_LOAD
// loads, which would read the mix. (The slots may be one another's:
// QV7_SAVELOAD puts a file it finds in QV7_SAVE's back, and QV7_LOAD loads
// what a save made.)
core::Result<void, std::string> check_mix_apart_from_slots(const core::NamedOutput& mix,
                                                           std::span<const core::NamedOutput> saves,
                                                           std::string_view folder) {
  std::vector<core::NamedOutput> slots(saves.begin(), saves.end());
  if (const std::optional<std::int32_t> slot = loaded_save_slot()) {
    slots.push_back({"the QV7_LOAD slot", world::save_slot_path(folder, *slot)});
  }
  for (const core::NamedOutput& slot : slots) {
    const core::NamedOutput pair[] = {mix, slot};
    QV7_TRY_VOID(core::check_distinct_outputs(pair));
  }
  return {};
}

// Every file the run writes, checked before it starts: the mix's own path,
// then the mix apart from the slots. The result is the outputs, the mix
// first, for the check against the game's files.
core::Result<std::vector<core::NamedOutput>, std::string> check_level_outputs(std::string_view folder,
                                                                                const sound::MixLength& length) {
  QV7_TRY_VOID(sound::check_mix_file_path(length));
  std::vector<core::NamedOutput> outputs = runner_save_slots(folder);
  if (const std::optional<core::NamedOutput> mix = sound::mix_file_output()) {
    QV7_TRY_VOID(check_mix_apart_from_slots(*mix, outputs, folder));
    outputs.insert(outputs.begin(), *mix);
  }
  return outputs;
}

}  // namespace

CommandOutcome run_level(std::string_view folder, std::string_view map, std::uint32_t ticks,
                         std::ostream& out, const LevelSteps& steps, std::ostream& err) {
  using Clock = std::chrono::steady_clock;
  // The mix is written as the ticks run: a path that cannot take it, or a
  // run longer than a WAV file holds, fails before the game loads.
  const sound::MixLength mix_length{.planned = ticks};
  auto outputs = check_level_outputs(folder, mix_length);
  if (!outputs.ok()) return CommandError{outputs.error()};
  auto opened = open_game_packages(folder, err);
  if (!opened.ok()) return std::move(opened).error();
  package::PackageSet& packages = *opened.value();
  core::GameConfig config = core::load_game_config(std::string(folder));
  if (auto apart = package::check_outputs_apart_from_game(packages, config, outputs.value()); !apart.ok()) {
    return CommandError{apart.error()};
  }
  script::Vm vm = game_vm_over(packages);
  apply_level_flags(vm);

  auto loaded = package::load_named_package(packages, map);
  if (!loaded.ok()) return CommandError{std::move(loaded).error()};
  const Clock::time_point begin_play_start = Clock::now();
  if (auto started = world::load_world(vm, std::move(loaded).value(), std::move(config));
      !started.ok()) {
    return CommandError{started.error().text()};
  }

  LevelRun run{.vm = vm, .out = out, .map = std::string(map), .ticks = ticks};
  run.begin_play = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - begin_play_start);
  // QV7_AUDIO_OUT: each world tick's mix, heard from the play camera; its
  // lines go to the error stream, so the report stays as it is.
  std::optional<sound::MixFileRun> mix = sound::MixFileRun::from_env(err, mix_length);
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
