// Collision trace speed over a level of about 100,000 triangles (boxes,
// floors, steps, ramps and ledges over 8,000 x 8,000 units) and a balanced
// level BSP of about 10,000 nodes: line and extent traces of 5, 26 and
// 2,000 units in varied directions, with 0, 100 and 1,000 actor shapes,
// made by pawns walking about or scattered over the whole level.
// A walking pawn makes 10 to 80 traces a tick; the target for short extent
// traces without shapes is 500,000 per second on one core. Also the BSP
// sweep and the point test on a chain of 10,000 nodes, and the memory the
// grids take.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "support/collision_geometry.h"
#include "support/world_kit/trace_level.h"
#include "world/collision/collision_trace.h"
#include "world/collision/sweep_tests.h"

namespace qv7 {
namespace {
using world::CollisionWorld;
using world::Vec3;

using testing::kTraceLevelSize;
constexpr std::size_t kTraceCount = 4096;  // start/end pairs cycled through
constexpr std::size_t kTracesPerWalker = 64;
constexpr std::size_t kChainNodes = 10000;

float random_angle(testing::SceneRandom& r) { return r.uniform(0, 6.2831855f); }

CollisionWorld& level() { return testing::trace_level(); }
Vec3 open_spot(testing::SceneRandom& r) { return testing::trace_level_open_spot(r); }

std::vector<world::ActorShape> scattered_shapes(std::size_t count) {
  testing::SceneRandom r(5);
  std::vector<world::ActorShape> shapes;
  for (std::size_t i = 0; i < count; ++i) {
    world::ActorShape s;
    s.actor = world::ObjId{static_cast<std::uint32_t>(50000 + i)};
    s.location = {r.uniform(0, kTraceLevelSize), r.uniform(0, kTraceLevelSize), 44};
    s.blocks_actors = s.blocks_players = true;
    if (i % 4 == 0) {
      const float yaw = random_angle(r);
      s.kind = world::kShapeBox;
      s.axes = {Vec3{std::cos(yaw), std::sin(yaw), 0}, Vec3{-std::sin(yaw), std::cos(yaw), 0}, Vec3{0, 0, 1}};
      s.half_extent = {r.uniform(16, 64), r.uniform(16, 64), 44};
    } else {
      s.kind = world::kShapeCylinder;
      const float radius = r.uniform(16, 40);
      s.half_extent = {radius, radius, 44};
    }
    shapes.push_back(s);
  }
  return shapes;
}

struct Segment {
  Vec3 start, end;
};

Vec3 direction(testing::SceneRandom& r) {
  const float yaw = random_angle(r);
  const float pitch = r.uniform(-0.6f, 0.3f);
  return {std::cos(yaw) * std::cos(pitch), std::sin(yaw) * std::cos(pitch), std::sin(pitch)};
}

// Walking: pawns about the level, each making its traces of a tick near
// its own spot before the next pawn takes its turn. Scattered: every trace
// starts somewhere else in the level, so the cells and triangles it meets
// are rarely in the cache (the worst case).
std::vector<Segment> segments(float length, bool scattered) {
  testing::SceneRandom r(9);
  std::vector<Segment> out;
  Vec3 walker;
  for (std::size_t i = 0; i < kTraceCount; ++i) {
    Vec3 start;
    if (scattered) {
      start = open_spot(r);
    } else {
      if (i % kTracesPerWalker == 0) walker = open_spot(r);
      start = walker + Vec3{r.uniform(-30, 30), r.uniform(-30, 30), r.uniform(-10, 10)};
    }
    out.push_back({start, start + direction(r) * length});
  }
  return out;
}

// Args: trace length, extent (0 line, 1 a pawn's 25 x 25 x 44), shapes,
// scattered (0 walking, 1 scattered).
void BM_CollisionTrace(benchmark::State& state) {
  CollisionWorld& w = level();
  w.actor_shapes = scattered_shapes(static_cast<std::size_t>(state.range(2)));
  const std::vector<Segment> traces = segments(static_cast<float>(state.range(0)), state.range(3) != 0);
  const Vec3 extent = state.range(1) ? Vec3{25, 25, 44} : Vec3{};
  std::size_t i = 0, hits = 0;
  for (auto _ : state) {
    const Segment& s = traces[i++ % kTraceCount];
    const world::TraceHit hit = world::collision_trace(w, s.start, s.end, extent, std::nullopt, true);
    hits += hit.hit() ? 1 : 0;
    benchmark::DoNotOptimize(hit);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  w.actor_shapes.clear();
}

void trace_cases(benchmark::internal::Benchmark* b) {
  for (const std::int64_t scattered : {0, 1}) {
    for (const std::int64_t length : {5, 26, 2000}) {
      for (const std::int64_t extent : {0, 1}) {
        for (const std::int64_t shapes : {0, 100, 1000}) b->Args({length, extent, shapes, scattered});
      }
    }
  }
}

// The store's shape, once: triangle and node counts and the bytes the two
// grids hold (cell lists, map nodes and buckets).
void BM_CollisionLevelSize(benchmark::State& state) {
  CollisionWorld& w = level();
  for (auto _ : state) benchmark::DoNotOptimize(w.primitives.size());
  std::size_t bytes = 0;
  auto count_lists = [&](const world::CellLists& lists) {
    for (const auto& [cell, ids] : lists) {
      // A node holds the key, the list and the next pointer; a cached hash is
      // not kept for this key type.
      bytes += sizeof(void*) + sizeof(cell) + sizeof(ids) + ids.capacity() * sizeof(std::uint32_t);
    }
    bytes += lists.bucket_count() * sizeof(void*);
  };
  for (const world::CollisionGrid* grid : {&w.primitive_grid, &w.model_grid}) {
    count_lists(grid->cells);
    for (const world::CellLists& level : grid->levels) count_lists(level);
    bytes += grid->entries.capacity() * sizeof(world::GridEntry);
  }
  state.counters["triangles"] = static_cast<double>(w.primitives.size());
  state.counters["grid_cells"] = static_cast<double>(w.primitive_grid.cells.size());
  state.counters["grid_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["primitives_MB"] =
      static_cast<double>(w.primitives.capacity() * sizeof(world::CollisionPrimitive)) / 1e6;
  state.counters["bsp_nodes"] = static_cast<double>(w.level_model->nodes.size());
}

// A convex prism of 10,000 vertical faces around the origin, as a chain.
const assets::BspModel& chain() {
  static const assets::BspModel model = [] {
    std::vector<assets::Plane> planes;
    for (std::size_t i = 0; i < kChainNodes; ++i) {
      const float a = 6.2831855f * static_cast<float>(i) / static_cast<float>(kChainNodes);
      planes.push_back(testing::plane({std::cos(a), std::sin(a), 0}, 1000));
    }
    return testing::bsp_chain(planes);
  }();
  return model;
}

void BM_BspChainSweep(benchmark::State& state) {
  const assets::BspModel& model = chain();
  const std::vector<Segment> traces = segments(2000, true);
  const Vec3 centre{4000, 4000, 0};
  std::size_t i = 0;
  for (auto _ : state) {
    const Segment& s = traces[i++ % kTraceCount];
    benchmark::DoNotOptimize(world::bsp_sweep(model, s.start - centre, s.end - centre, {25, 25, 44}));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_BspChainPointInside(benchmark::State& state) {
  const assets::BspModel& model = chain();
  testing::SceneRandom r(13);
  std::vector<Vec3> points;
  for (std::size_t i = 0; i < kTraceCount; ++i) points.push_back({r.uniform(-1200, 1200), r.uniform(-1200, 1200), 0});
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(world::bsp_point_inside(model.nodes, points[i++ % kTraceCount]));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

BENCHMARK(BM_CollisionTrace)->Apply(trace_cases)->ArgNames({"length", "extent", "shapes", "scattered"});
BENCHMARK(BM_CollisionLevelSize)->Iterations(1);
BENCHMARK(BM_BspChainSweep);
BENCHMARK(BM_BspChainPointInside);

}  // namespace
}  // namespace qv7
