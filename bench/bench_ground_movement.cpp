// Pawn ground movement: 100 pawns walking to and fro over a level of steps
// and walkable ramps for 600 ticks of 1/60 s, and 100 pawns falling from
// height onto it (landing, then walking on). Counted in pawn steps; aim for
// the walking one: at least 60,000 pawn steps per second on one core (ten
// times real time for 100 pawns). Also counted: the collision queries
// (traces and overlap tests) per pawn step.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "script/value.h"
#include "support/collision_geometry.h"
#include "support/world_kit/actor_kit.h"
#include "support/world_kit/walk_kit.h"
#include "world/collision/visit_stamps.h"
#include "world/lib/world.h"
#include "world/physics/physics_dispatch.h"

namespace qv7 {
namespace {
using script::ObjId;
using script::Value;
using world::Vec3;

constexpr int kPawns = 100;
constexpr int kTicks = 600;
constexpr float kTick = 1.0f / 60.0f;
// A row of pawns walks along x over its lane, turning every this many ticks.
constexpr int kTurnTicks = 120;
constexpr float kLaneWidth = 80;
constexpr float kStepRise = 16;

struct GroundBench {
  testing::KitWorld w = testing::build_natives_world(testing::walk_kit_parts());
  std::vector<ObjId> pawns;

  explicit GroundBench(float start_z) {
    // Steps across the lanes every 256 units, a walkable ramp between.
    std::vector<std::vector<assets::Plane>> solids = {{testing::plane({0, 0, 1}, 0)}};
    for (int i = 0; i < 4; ++i) {
      const float x = -1024 + 512.0f * static_cast<float>(i);
      solids.push_back(testing::box_planes({x, -5000, -10}, {x + 128, 5000, kStepRise}));
      solids.push_back(testing::ramp_planes(x + 256, -5000, -1, 64, 10000, 0.8f));
    }
    w.world().collision = world::new_collision_world(testing::share(testing::bsp_union(solids)));
    for (int i = 0; i < kPawns; ++i) {
      const ObjId pawn = w.add_actor("Pawn", "Walker");
      const float x = -1100 + 20.0f * static_cast<float>(i % 10);
      const float y = kLaneWidth * static_cast<float>(i - kPawns / 2);
      testing::place_cylinder(w, pawn, {x, y, start_z}, 25, 44);
      w.set(pawn, "bCollideWorld", Value::of_bool(true));
      w.set(pawn, "Physics", Value::of_byte(start_z > 100 ? world::kPhysFalling : world::kPhysWalking));
      w.set(pawn, "GroundSpeed", Value::of_float(440));
      w.set(pawn, "AccelRate", Value::of_float(2048));
      const ObjId ai = w.add_actor("Controller", "WalkerAI");
      w.set(ai, "Pawn", Value::of_object(pawn));
      w.set(pawn, "Controller", Value::of_object(ai));
      pawns.push_back(pawn);
    }
  }

  void run() {
    script::Vm& vm = w.vm();
    for (int tick = 0; tick < kTicks; ++tick) {
      const float heading = (tick / kTurnTicks) % 2 == 0 ? 1.0f : -1.0f;
      w.world().frame_count += 1;
      for (const ObjId pawn : pawns) {
        w.set(pawn, "Acceleration", testing::vector_value({heading * 2048, 0, 0}));
        world::dispatch_physics(vm, pawn, kTick);
      }
    }
  }
};

// Every trace and overlap query through the collision world starts a new
// triangle visit query, so the query counter counts them without a counter
// of its own on the movement path.
std::uint32_t world_queries_so_far() { return world::primitive_visit_stamps().counter(); }

void run_bench(benchmark::State& state, float start_z) {
  for (auto _ : state) {
    state.PauseTiming();
    GroundBench bench(start_z);
    const std::uint32_t queries_before = world_queries_so_far();
    state.ResumeTiming();
    bench.run();
    state.PauseTiming();
    state.counters["traces_per_step"] =
        static_cast<double>(world_queries_so_far() - queries_before) / static_cast<double>(kPawns * kTicks);
    // A check that the pawns really went somewhere: the share standing on
    // the ground and walking at the end.
    int walking = 0;
    for (const ObjId pawn : bench.pawns) walking += world::physics_mode(bench.w.vm(), pawn) == world::kPhysWalking;
    state.counters["walking_share"] = static_cast<double>(walking) / kPawns;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kPawns * kTicks);
  state.counters["pawn_steps_per_s"] =
      benchmark::Counter(static_cast<double>(kPawns * kTicks), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_WalkingPawns(benchmark::State& state) { run_bench(state, 44.5f); }
BENCHMARK(BM_WalkingPawns)->Unit(benchmark::kMillisecond);

void BM_FallingPawns(benchmark::State& state) { run_bench(state, 2000); }
BENCHMARK(BM_FallingPawns)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv7
