/*
 * Runs the play command from opening the game to its last frame. with_started_level builds the
 * packages, loader and VM and lends them to a body; run_play supplies the body that ticks the
 * world, goes through the HUD, menu and click phases and hands the run to the frame hook. What is
 * lent lives on with_started_level's stack, so no reference to it may outlast the body.
 */
#include "view/play.h"

#include <optional>
#include <utility>
#include <vector>

#include "core/game_config.h"
#include "package/game_files.h"
#include "package/load_warnings.h"
#include "script/class_db.h"
#include "sound/mix_file.h"
#include "sound/mix_file_path.h"
#include "view/play_switches.h"
#include "world/level/level_load.h"
#include "world/level/tick_world.h"
#include "world/lib/scripted_actions.h"

namespace qv7::view {

core::Result<void, std::string> with_started_level(const std::string& game_folder, const std::string& map_name,
                                                   std::span<const core::NamedOutput> outputs, std::ostream& err,
                                                   const StartedLevelBody& body) {
  auto opened = package::open_game_warning_of_failures(game_folder, err);
  if (!opened) return core::Err(opened.error().text());
  package::PackageSet& packages = *opened;
  core::GameConfig config = core::load_game_config(game_folder);
  // Checked before the map is loaded, so a refused output costs no level start.
  QV7_TRY_VOID(package::check_outputs_apart_from_game(packages, config, outputs));
  assets::Loader loader = assets::loader_new(packages);
  auto loaded = package::load_named_package(packages, map_name);
  if (!loaded) return core::Err(std::move(loaded).error());
  package::SharedPackage map = std::move(loaded).value();

  script::ClassDb db(packages);
  script::index_all_exports(db);
  script::Vm vm = script::vm_new(std::move(db));
  if (auto started = world::load_world(vm, map, std::move(config)); !started) {
    return core::Err(started.error().text());
  }
  return body(packages, loader, vm, std::move(map));
}

core::Result<void, std::string> run_play(const PlayCommand& command, std::ostream& err,
                                         const ViewHooks& hooks) {
  // The image is written once every tick has run, the mix as they run: a
  // path that cannot take them, or one that is the other's, fails before
  // the first.
  const sound::MixLength mix_length{.planned = planned_play_ticks(command)};
  QV7_TRY(const std::vector<core::NamedOutput> outputs,
          sound::check_outputs_and_mix({{"the image", command.output}}, mix_length));
  return with_started_level(
      command.game_folder, command.map, outputs, err,
      [&](package::PackageSet& packages, assets::Loader& loader, script::Vm& vm,
          package::SharedPackage map) -> core::Result<void, std::string> {
        PlayRun run{command, packages, loader, vm, std::move(map), err, hooks.gpu_source};
        // QV7_AUDIO_OUT: the mix of every tick the command runs, its phases'
        // and the soak's included, heard from the play camera.
        std::optional<sound::MixFileRun> mix = sound::MixFileRun::from_env(err, mix_length);
        std::optional<world::ScopedTickObserver> mixing;
        // Declared after the mix it refers to, so that on an early return, such as a failed click
        // phase, the observer goes before the mix does.
        if (mix) mixing.emplace([&mix, &err](script::Vm& ticked) { mix->after_tick(ticked, err); });
        world::press_held_keys(vm);
        const uint32_t trigger_tick = world::trigger_tick_from_env();
        for (uint32_t i = 0; i < command.ticks; ++i) {
          // The switches of tick i act before that tick runs: a trigger at tick 0 fires in the
          // world as it was loaded.
          run_tick_switches(vm, i, trigger_tick);
          run_ticks(vm, 1);
        }
        hud_phase(vm, err);
        menu_phase(vm, err);
        QV7_TRY_VOID(click_phase(run));
        // The result is held back so that a failed frame still gets its mix finished. When both
        // fail, the mix's error is the one returned.
        core::Result<void, std::string> framed = hooks.frame(run);
        if (mix) {
          // The observer goes first, so no tick can reach a mix that is being finished.
          mixing.reset();
          QV7_TRY_VOID(mix->finish());
        }
        return framed;
      });
}

}  // namespace qv7::view
