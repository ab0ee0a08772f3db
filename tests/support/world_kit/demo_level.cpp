/*
 * Loads a map into the World of a MemoryVm whose packages are already open, with the configuration
 * taken either from a list of files in memory or from a game folder. A map package that cannot be
 * loaded comes back as a runtime script error, while failing to set up the folder ends the
 * program.
 */
#include "support/world_kit/demo_level.h"

#include <memory>
#include <optional>
#include <string>

#include "core/fatal.h"
#include "core/game_config.h"
#include "package/set.h"
#include "support/scoped_env.h"
#include "support/world_kit/memory_game.h"
#include "world/level/level_load.h"

namespace qv7::testing {

script::SResult<void> load_demo_level(MemoryVm& built, const std::vector<DemoFile>& files,
                                      std::string_view language) {
  auto map = package::package_set_load(*built.packages, kDemoMapPackage);
  if (!map.ok()) return core::Err{script::ScriptError::runtime(map.error().text())};
  // The guard needs a name: a temporary would end with this statement and restore the variable
  // before load_world runs.
  ScopedEnv no_menu(std::string(world::kMenuSwitch), std::nullopt);
  return world::load_world(*built.vm, *map, memory_game_config(files, language));
}

MemoryVm demo_folder_vm(const std::filesystem::path& root) {
  std::string error;
  if (!write_demo_game(root, &error)) core::fatal(error);
  package::PResult<package::PackageSet> set = package::package_set_open(root, std::string_view(core::kDefaultLanguage));
  if (!set.ok()) core::fatal(set.error().text());
  return vm_over_packages(std::make_unique<package::PackageSet>(std::move(*set)));
}

script::SResult<void> load_folder_level(MemoryVm& built, const std::filesystem::path& root, std::string_view map) {
  auto package = package::package_set_load(*built.packages, map);
  if (!package.ok()) return core::Err{script::ScriptError::runtime(package.error().text())};
  ScopedEnv no_menu(std::string(world::kMenuSwitch), std::nullopt);
  // load_game_config takes only the folder, so the language is set through the environment, and it
  // must be set before that call.
  ScopedEnv language("QV7_LANGUAGE", std::string(core::kDefaultLanguage));
  return world::load_world(*built.vm, *package, core::load_game_config(root));
}

}  // namespace qv7::testing
