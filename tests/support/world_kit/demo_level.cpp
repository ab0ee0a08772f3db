#include "support/world_kit/demo_level.h"

#include <optional>
#include <string>

#include "package/set.h"
#include "support/scoped_env.h"
#include "support/world_kit/memory_game.h"
#include "world/level/level_load.h"

namespace qv7::testing {

script::SResult<void> load_demo_level(MemoryVm& built, const std::vector<DemoFile>& files) {
  auto map = package::package_set_load(*built.packages, kDemoMapPackage);
  if (!map.ok()) return core::Err{script::ScriptError::runtime(map.error().text())};
  ScopedEnv no_menu(std::string(world::kMenuSwitch), std::nullopt);
  return world::load_world(*built.vm, *map, memory_game_config(files));
}

}  // namespace qv7::testing
