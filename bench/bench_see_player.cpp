// The AI sight pass with 50 watching controllers on a ring 600 units round
// the player: every other one faces the player through a 0.5 cone (the rest
// face away), and a wall hides a quarter of the ring, so the pass does its
// cone tests, its traces against level geometry and its SeePlayer events.
//
//   BM_SeePlayerPass50  one pass on a frame that is a multiple of 5

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "script/state.h"
#include "support/collision_geometry.h"
#include "support/world_kit/ai_kit.h"
#include "world/lib/world.h"
#include "world/nav/sight.h"

namespace qv7::world {
namespace {

using script::Value;

constexpr int kWatchers = 50;
constexpr float kRingRadius = 600.0f;
constexpr float kRingTurn = 6.2831855f;
constexpr std::int32_t kHalfTurnUnits = 32768;
constexpr float kUnitsPerRadian = 10430.378f;

struct SightBench {
  testing::KitWorld w = testing::ai_kit();

  SightBench() {
    testing::add_player(w, {0, 0, 0});
    for (int i = 0; i < kWatchers; ++i) {
      const float angle = kRingTurn * static_cast<float>(i) / kWatchers;
      const core::Vec3 at{kRingRadius * std::cos(angle), kRingRadius * std::sin(angle), 0};
      const testing::AiActors ai = testing::add_watcher(w, fmt::format("Guard{}", i), at);
      // Facing the player is the angle's opposite.
      const auto toward = static_cast<std::int32_t>(std::lround(angle * kUnitsPerRadian)) + kHalfTurnUnits;
      w.set(ai.pawn, "Rotation", Value::rotator(0, i % 2 == 0 ? toward : toward + kHalfTurnUnits, 0));
      w.set(ai.pawn, "PeripheralVision", Value::of_float(0.5f));
      if (!script::goto_state(w.vm(), ai.controller, w.vm().db.intern_name("Watching"), script::kNoneName).ok()) {
        std::abort();
      }
    }
    // Across the +x quarter of the ring, between it and the player.
    testing::add_triangles(w.world().collision, testing::box_triangles({300, -300, -100}, {310, 300, 500}));
  }
};

void BM_SeePlayerPass50(benchmark::State& state) {
  SightBench bench;
  std::size_t events = 0;
  for (auto _ : state) {
    bench.w.world().frame_count = 5;
    see_player_pass(bench.w.vm());
    events = bench.w.events().size();
    bench.w.clear_events();
  }
  state.counters["seen"] = static_cast<double>(events);
  state.counters["controllers"] = kWatchers;
}
BENCHMARK(BM_SeePlayerPass50);

}  // namespace
}  // namespace qv7::world
