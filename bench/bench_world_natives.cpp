// The actor iterators over 1,000 actors spread evenly over a level of
// 16,384 x 16,384 units (a 32 x 32 lattice, one actor every 512 units, no
// level geometry).
//
//   BM_RadiusActors/reused    a 512-unit RadiusActors with the frame's grid built
//   BM_RadiusActors/rebuilt   the same, each query in a new frame (grid rebuilt)
//   BM_VisibleActors/...      the same for VisibleActors (with its line traces)
//   BM_AllActors              AllActors over the whole list
//
// Target: a 512-unit radius query under 10 us once the frame's grid is built.

#include <benchmark/benchmark.h>

#include <vector>

#include "script/value.h"
#include "support/world_kit/natives_kit.h"
#include "world/lib/world.h"
#include "world/natives/actor_iterators.h"
#include "world/natives/radius_query.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;

constexpr int kNativesGridSide = 32;
constexpr float kNativesSpacing = 16384.0f / kNativesGridSide;
constexpr float kQueryRadius = 512.0f;

struct SpreadWorld {
  testing::KitWorld w = testing::natives_kit();
  std::vector<ObjId> actors;

  SpreadWorld() {
    for (int row = 0; row < kNativesGridSide; ++row) {
      for (int col = 0; col < kNativesGridSide; ++col) {
        const ObjId a = w.add_actor("Thing", "T");
        testing::place_cylinder(w, a, {col * kNativesSpacing, row * kNativesSpacing, 0}, 25, 40);
        actors.push_back(a);
      }
    }
  }
};

void run_query(benchmark::State& state, script::IteratorNativeFn native) {
  SpreadWorld s;
  const bool rebuild = state.range(0) != 0;
  const ObjId caller = s.actors[s.actors.size() / 2 + kNativesGridSide / 2];
  std::vector<Value> args{Value::none_object(), Value::none_object(),
                          Value::of_float(kQueryRadius)};
  std::size_t rows = 0;
  for (auto _ : state) {
    if (rebuild) s.w.world().frame_count += 1;
    script::IteratorResult result = native(s.w.vm(), caller, args);
    rows += result.ok() ? result.value().size() : 0;
    benchmark::DoNotOptimize(result);
  }
  state.counters["rows"] = benchmark::Counter(static_cast<double>(rows),
                                              benchmark::Counter::kAvgIterations);
}

void BM_RadiusActors(benchmark::State& state) { run_query(state, native_radius_actors); }
void BM_VisibleActors(benchmark::State& state) { run_query(state, native_visible_actors); }

void BM_AllActors(benchmark::State& state) {
  SpreadWorld s;
  std::vector<Value> args{Value::none_object(), Value::none_object()};
  for (auto _ : state) {
    script::IteratorResult result = native_all_actors(s.w.vm(), s.actors[0], args);
    benchmark::DoNotOptimize(result);
  }
}

BENCHMARK(BM_RadiusActors)->ArgName("rebuilt")->Arg(0)->Arg(1);
BENCHMARK(BM_VisibleActors)->ArgName("rebuilt")->Arg(0)->Arg(1);
BENCHMARK(BM_AllActors);

}  // namespace
}  // namespace qv7::world
