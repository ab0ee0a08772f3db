// The actor sweep and floor finding over the collision benchmarks' level
// (about 100,000 triangles): a (25, 25, 44) pawn making a free 5-unit move
// above the floor (the common case, against a bare collision_trace of the
// same move), a 26-unit move into a wall, and a move that starts 0.4 units
// inside geometry (the nudge path); find_floor on open ground, pressed into
// a wall, and with its rim on a step edge. Target: the common sweep within
// 1.5 times the bare trace.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "script/value.h"
#include "support/collision_geometry.h"
#include "support/world_kit/actor_kit.h"
#include "support/world_kit/trace_level.h"
#include "world/collision/collision_trace.h"
#include "world/lib/world.h"
#include "world/physics/actor_sweep.h"
#include "world/physics/find_floor.h"
#include "world/physics/movement_primitives.h"

namespace qv7 {
namespace {
using world::Vec3;

constexpr Vec3 kPawnExtent{25, 25, 44};
constexpr float kStandZ = 46;  // 2 above the floor at z = 0
constexpr std::size_t kMoves = 1024;
constexpr float kEmbedDepth = 0.4f;

struct Move {
  Vec3 start, delta;
};

struct SweepBench {
  testing::KitWorld w = testing::actor_kit();
  script::ObjId pawn;
  std::vector<Move> free_moves, wall_moves, embedded_moves, floor_spots, wall_spots;
  Vec3 edge_spot;

  SweepBench() {
    w.world().collision = testing::trace_level();
    // The level's actor-owned boxes name owners that are no objects here,
    // and a bump would read their properties: they count as level geometry.
    for (world::CollisionPrimitive& p : w.world().collision.primitives) p.kind = world::kHitLevel;
    pawn = w.add_actor("Pawn", "Pawn0");
    testing::place_cylinder(w, pawn, {}, kPawnExtent.x, kPawnExtent.z);
    w.set(pawn, "bCollideWorld", script::Value::of_bool(true));
    w.set(pawn, "bBlockActors", script::Value::of_bool(true));

    const world::CollisionWorld& c = w.world().collision;
    testing::SceneRandom r(21);
    while (free_moves.size() < kMoves || wall_moves.size() < kMoves) {
      Vec3 start = testing::trace_level_open_spot(r);
      start.z = kStandZ;
      const float yaw = r.uniform(0, 6.2831855f);
      const Vec3 dir{std::cos(yaw), std::sin(yaw), 0};
      if (world::collision_trace(c, start + Vec3{0, 0, 0.01f}, start, kPawnExtent, std::nullopt, true).hit()) continue;
      const world::TraceHit shortcut = world::collision_trace(c, start, start + dir * 5, kPawnExtent, std::nullopt, true);
      if (!shortcut.hit() && free_moves.size() < kMoves) {
        free_moves.push_back({start, dir * 5});
        floor_spots.push_back({start + Vec3{0, 0, 10}, {}});
      }
      const world::TraceHit wall = world::collision_trace(c, start, start + dir * 26, kPawnExtent, std::nullopt, true);
      if (wall.hit() && wall.time > 0.2f && std::fabs(wall.normal.z) < 0.1f && wall_moves.size() < kMoves) {
        wall_moves.push_back({start, dir * 26});
        embedded_moves.push_back({wall.location + dir * kEmbedDepth, dir * 5});
        wall_spots.push_back({wall.location + dir * 0.07f, {}});
      }
    }
    // A step of 10 whose edge lies under the rim of a pawn standing on the
    // open floor.
    Vec3 spot = testing::trace_level_open_spot(r);
    testing::add_triangles(w.world().collision, testing::step_triangles(spot.x + 10, spot.y - 40, 0, 80, 10, 40));
    edge_spot = {spot.x, spot.y, 10 + kPawnExtent.z + 0.5f};
  }

  void place(Vec3 at) { world::set_actor_location(w.vm(), pawn, at); }
};

SweepBench& bench() {
  static SweepBench b;
  return b;
}

void BM_BareTrace(benchmark::State& state) {
  SweepBench& b = bench();
  const world::CollisionWorld& c = b.w.world().collision;
  std::size_t i = 0;
  for (auto _ : state) {
    const Move& m = b.free_moves[i++ % kMoves];
    benchmark::DoNotOptimize(world::collision_trace(c, m.start, m.start + m.delta, kPawnExtent, b.pawn, true));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_BareTrace);

// Args: 0 a free move, 1 into a wall, 2 embedded.
void BM_SweepActor(benchmark::State& state) {
  SweepBench& b = bench();
  const std::vector<Move>& moves =
      state.range(0) == 0 ? b.free_moves : state.range(0) == 1 ? b.wall_moves : b.embedded_moves;
  std::size_t i = 0;
  for (auto _ : state) {
    const Move& m = moves[i++ % kMoves];
    b.place(m.start);
    benchmark::DoNotOptimize(world::sweep_actor(b.w.vm(), b.pawn, m.delta));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_SweepActor)->Arg(0)->Arg(1)->Arg(2);

// Args: 0 open ground, 1 pressed into a wall, 2 a step edge.
void BM_FindFloor(benchmark::State& state) {
  SweepBench& b = bench();
  std::size_t i = 0;
  for (auto _ : state) {
    if (state.range(0) == 2) {
      b.place(b.edge_spot);
    } else {
      b.place((state.range(0) == 0 ? b.floor_spots : b.wall_spots)[i++ % kMoves].start);
    }
    benchmark::DoNotOptimize(world::find_floor(b.w.vm(), b.pawn, 100));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_FindFloor)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
}  // namespace qv7
