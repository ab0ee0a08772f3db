// Applying a save to a level of 1,000 actors that already matches it: the
// name pairing, every value slot converted back, states, timers and the
// refresh of the placement tables.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "temp_folder.h"
#include "script/vm.h"
#include "support/world_kit/actor_kit.h"
#include "world/lib/world.h"
#include "world/save/save_loader.h"
#include "world/save/save_slots.h"
#include "world/save/save_writer.h"

namespace qv7::world {
namespace {

constexpr int kActors = 1000;

void BM_ApplyLoadedSave(benchmark::State& state) {
  bench::TempFolder folder;
  testing::KitWorld w = testing::actor_kit();
  w.packages().root = folder.root;
  w.world().level_info = w.add_actor("LevelInfo", "LevelInfo0");
  for (int i = 0; i < kActors; ++i) {
    const script::ObjId thing = w.add_actor("Thing", "Thing" + std::to_string(i));
    const float x = static_cast<float>(i % 32) * 64.0f;
    testing::place_cylinder(w, thing, {x, static_cast<float>(i / 32) * 64.0f, 0.0f}, 10, 20);
    if (i % 3 == 0) w.world().timers[thing] = Timer{1.0f, 0.5f, true};
  }
  if (!write_save_game(w.vm(), 0)) std::abort();
  const std::optional<SaveGame> save = read_save_game(w.vm(), 0);
  if (!save) std::abort();
  for (auto _ : state) {
    apply_loaded_save(w.vm(), *save);
    benchmark::ClobberMemory();
  }
  state.counters["actors"] = static_cast<double>(save->actors.size());
}
BENCHMARK(BM_ApplyLoadedSave)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv7::world
