// How long the demo game takes to generate in memory and to write to disk;
// the build's demo-game target and the tests pay this once per run.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <filesystem>

#include "support/demo_game.h"

namespace {

void BM_DemoGameFiles(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto files = qv7::testing::demo_game_files();
    bytes = 0;
    for (const auto& f : files) bytes += f.bytes.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_DemoGameFiles)->Unit(benchmark::kMillisecond);

void BM_WriteDemoGame(benchmark::State& state) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / "qv7-bench-demo-game";
  for (auto _ : state) {
    if (!qv7::testing::write_demo_game(dir)) {
      state.SkipWithError("cannot write the demo game");
      break;
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_WriteDemoGame)->Unit(benchmark::kMillisecond);

}  // namespace
