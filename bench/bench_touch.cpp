// The per-tick actor bookkeeping over a crowded level: 2,000 colliding
// actors spread over a 40 x 50 lattice 100 units apart (so each touches a
// few neighbours), 200 of which move a step each tick.
//
//   BM_TouchPass           one tick's touch pass with the 200 moves
//   BM_TouchPassAtRest     one tick's touch pass when nothing moved: what
//                          confirming 2,000 unchanged actors costs
//   BM_MoveActorAndTouch   one actor's touch update among the 2,000
//   BM_RebuildActorShapes  the collision shapes of all 2,000
//
// Targets: a touch pass under 2 ms, the shape rebuild under 0.5 ms.

#include <benchmark/benchmark.h>

#include <vector>

#include "support/world_kit/actor_kit.h"
#include "world/actors/actor_shapes.h"
#include "world/actors/touching.h"
#include "world/lib/property_access.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;

constexpr int kTouchColumns = 40;
constexpr int kTouchRows = 50;
constexpr float kTouchSpacing = 100.0f;
constexpr int kMovers = 200;

struct CrowdWorld {
  testing::KitWorld w = testing::actor_kit();
  std::vector<ObjId> actors;
  std::vector<core::Vec3> homes;
  int tick = 0;

  CrowdWorld() {
    for (int row = 0; row < kTouchRows; ++row) {
      for (int col = 0; col < kTouchColumns; ++col) {
        const ObjId a = w.add_actor("Thing", "T");
        const core::Vec3 at{col * kTouchSpacing, row * kTouchSpacing, 0};
        testing::place_cylinder(w, a, at, 55, 40);
        w.set(a, "bBlockActors", Value::of_bool(true));
        actors.push_back(a);
        homes.push_back(at);
      }
    }
    touch_pass(w.vm());
  }

  // Every tenth actor steps back and forth along X.
  void move_some() {
    ++tick;
    const float offset = (tick % 2 == 0) ? 0.0f : 20.0f;
    for (int i = 0; i < kMovers; ++i) {
      const std::size_t index = static_cast<std::size_t>(i) * (actors.size() / kMovers);
      const core::Vec3 home = homes[index];
      w.set(actors[index], "Location", testing::vector_value({home.x + offset, home.y, home.z}));
    }
  }
};

CrowdWorld& crowd() {
  static CrowdWorld world;
  return world;
}

void BM_TouchPass(benchmark::State& state) {
  CrowdWorld& c = crowd();
  for (auto _ : state) {
    state.PauseTiming();
    c.w.clear_events();  // the kit records every Touch and UnTouch
    c.move_some();
    state.ResumeTiming();
    touch_pass(c.w.vm());
  }
}
BENCHMARK(BM_TouchPass)->Unit(benchmark::kMicrosecond);

void BM_TouchPassAtRest(benchmark::State& state) {
  CrowdWorld& c = crowd();
  touch_pass(c.w.vm());  // settles what an earlier benchmark moved
  c.w.clear_events();
  for (auto _ : state) touch_pass(c.w.vm());
  if (!c.w.events().empty()) state.SkipWithError("an unchanged actor was updated");
}
BENCHMARK(BM_TouchPassAtRest)->Unit(benchmark::kMicrosecond);

void BM_MoveActorAndTouch(benchmark::State& state) {
  CrowdWorld& c = crowd();
  const ObjId mover = c.actors[c.actors.size() / 2];
  const core::Vec3 home = c.homes[c.actors.size() / 2];
  int step = 0;
  for (auto _ : state) {
    const float offset = (++step % 2 == 0) ? 0.0f : 20.0f;
    set_property(c.w.vm(), mover, "Location", testing::vector_value({home.x + offset, home.y, 0}));
    move_actor_and_touch(c.w.vm(), mover);
    c.w.clear_events();
  }
}
BENCHMARK(BM_MoveActorAndTouch)->Unit(benchmark::kMicrosecond);

void BM_RebuildActorShapes(benchmark::State& state) {
  CrowdWorld& c = crowd();
  for (auto _ : state) rebuild_actor_shapes(c.w.vm());
  state.counters["shapes"] = static_cast<double>(c.w.world().collision.actor_shapes.size());
}
BENCHMARK(BM_RebuildActorShapes)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv7::world
