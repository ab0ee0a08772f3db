// load_world from a fresh runtime: the demo game's map, and a generated
// level of about 1,000 actors (most of them static scenery, every eighth
// one tagged and attached to the one before) over the level kit's classes
// with a game that starts up. Each iteration builds a new runtime over the
// cached packages outside the timing and times only the load.

#include <benchmark/benchmark.h>

#include "support/demo_game.h"
#include "support/world_kit/level_kit.h"
#include "support/world_kit/memory_game.h"
#include "support/world_kit/world_kit.h"
#include "world/level/level_load.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {
namespace {

constexpr std::size_t kGeneratedActors = 1000;
constexpr std::string_view kGeneratedMap = "Generated";

void time_loads(benchmark::State& state, const std::vector<testing::DemoFile>& files, std::string_view map_name,
                const core::GameConfig& config) {
  std::size_t actors = 0;
  for (auto _ : state) {
    state.PauseTiming();
    testing::MemoryVm built = testing::memory_vm(files);
    package::SharedPackage map = *package::package_set_load(*built.packages, map_name);
    core::GameConfig copy = config;
    state.ResumeTiming();
    const script::SResult<void> loaded = load_world(*built.vm, map, std::move(copy));
    state.PauseTiming();
    if (!loaded.ok()) state.SkipWithError(loaded.error().text().c_str());
    actors = world_of(*built.vm).actors.size();
    built = {};
    state.ResumeTiming();
  }
  state.counters["actors"] = static_cast<double>(actors);
}

void BM_LoadDemoLevel(benchmark::State& state) {
  static const std::vector<testing::DemoFile> files = testing::demo_game_files();
  static const core::GameConfig config = testing::memory_game_config(files);
  time_loads(state, files, "Demo", config);
}
BENCHMARK(BM_LoadDemoLevel)->Unit(benchmark::kMillisecond);

void BM_LoadGeneratedLevel(benchmark::State& state) {
  static const std::vector<testing::DemoFile> files = [] {
    testing::LevelKit level = testing::level_kit_parts();
    level.parts.kit.add_file(std::string("Maps/") + std::string(kGeneratedMap) + ".unr",
                             testing::generated_level_map(kGeneratedMap, kGeneratedActors));
    return level.parts.kit.files();
  }();
  static const core::GameConfig config =
      testing::level_config({"DefaultGame=Engine.GameInfo", "WorldInfo=Engine.KitWorldInfo"});
  time_loads(state, files, kGeneratedMap, config);
}
BENCHMARK(BM_LoadGeneratedLevel)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv7::world
