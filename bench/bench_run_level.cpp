// qv7-run level and levels on the demo game, in process: the tick loop of
// a 600-tick run (start-up excluded, through the driver's own timer), the
// whole command, and the levels survey's cost per map with no ticks.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <sstream>

#include "demo_game_folder.h"
#include "run/level_command.h"
#include "run/levels_command.h"

namespace {

using qv7::run::LevelExitCode;
using qv7::run::LevelRun;

constexpr std::uint32_t kLevelTicks = 600;
constexpr std::size_t kReportsStep = 7;

void BM_RunLevelTicks(benchmark::State& state) {
  const std::string folder = qv7::bench::demo_game_folder().string();
  double ticks_seconds = 0;
  double statements = 0;
  for (auto _ : state) {
    qv7::run::LevelSteps steps = qv7::run::driver_steps();
    // The end reports are left out; the ticks' time and statements are
    // read where they would print.
    steps.after_loop_step(kReportsStep) = [&](LevelRun& run) -> LevelExitCode {
      const double seconds = std::chrono::duration<double>(run.ticks_took).count();
      state.SetIterationTime(seconds);
      ticks_seconds += seconds;
      statements += static_cast<double>(run.vm.statements_executed - run.statement_baseline);
      return std::nullopt;
    };
    std::ostringstream out;
    benchmark::DoNotOptimize(qv7::run::run_level(folder, "Demo", kLevelTicks, out, steps));
  }
  state.counters["ticks/s"] =
      static_cast<double>(kLevelTicks) * static_cast<double>(state.iterations()) / ticks_seconds;
  state.counters["statements/s"] = statements / ticks_seconds;
}
BENCHMARK(BM_RunLevelTicks)->UseManualTime()->Unit(benchmark::kMillisecond);

// The whole command: game folder, classes, map, level load, 0 or 600 ticks
// and the reports.
void BM_RunLevelCommand(benchmark::State& state) {
  const std::string folder = qv7::bench::demo_game_folder().string();
  const auto ticks = static_cast<std::uint32_t>(state.range(0));
  for (auto _ : state) {
    std::ostringstream out;
    benchmark::DoNotOptimize(qv7::run::run_level(folder, "Demo", ticks, out));
  }
}
BENCHMARK(BM_RunLevelCommand)->Arg(0)->Arg(kLevelTicks)->Unit(benchmark::kMillisecond);

// Every map of the demo game loaded into a runtime of its own, no ticks.
void BM_LevelsNoTicks(benchmark::State& state) {
  const std::string folder = qv7::bench::demo_game_folder().string();
  for (auto _ : state) {
    std::ostringstream out;
    benchmark::DoNotOptimize(qv7::run::cmd_levels(folder, 0, out, std::cerr));
  }
}
BENCHMARK(BM_LevelsNoTicks)->Unit(benchmark::kMillisecond);

}  // namespace
