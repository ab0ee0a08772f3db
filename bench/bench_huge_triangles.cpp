// Traces through a world of a few huge triangles beside the same traces
// through the demo level's collision world. A trace's cost follows what
// lies near its path, not the size of the triangles: the first world must
// cost at most a few times the second.
//
//   BM_HugeTriangleTrace/world:w/length:l/extent:e
//     w 0: the demo level's collision world, as the level load builds it
//     w 1: ten huge triangles around the same spots (floors of 256 x 256
//          grid cells, long walls, ceilings a million units wide and two
//          far beyond them)
//     l: trace length in units; e: 0 a line, 1 a pawn's 25 x 25 x 44
//   BM_HugeTriangleWorldBuild   registering the ten triangles

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "support/collision_geometry.h"
#include "support/demo_game.h"
#include "support/world_kit/demo_level.h"
#include "world/collision/collision_trace.h"
#include "world/collision/collision_world.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {
namespace {

constexpr std::size_t kHugeTraceCount = 256;

struct HugeTraceBox {
  Vec3 lo, hi;
};

// The demo level loaded once; its collision world stays with its VM.
CollisionWorld& huge_demo_collision() {
  static testing::MemoryVm* built = [] {
    const std::vector<testing::DemoFile>& files = testing::shared_demo_game_files();
    auto* vm = new testing::MemoryVm(testing::memory_vm(files));
    if (!testing::load_demo_level(*vm, files).ok()) std::abort();
    return vm;
  }();
  return world_of(*built->vm).collision;
}

// The box of the demo level's triangles, where the traces start.
HugeTraceBox huge_demo_box() {
  const CollisionWorld& demo = huge_demo_collision();
  HugeTraceBox box{{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
  for (const CollisionPrimitive& p : demo.primitives) {
    for (const Vec3& c : {p.p0, p.p1, p.p2}) {
      box.lo = {std::min(box.lo.x, c.x), std::min(box.lo.y, c.y), std::min(box.lo.z, c.z)};
      box.hi = {std::max(box.hi.x, c.x), std::max(box.hi.y, c.y), std::max(box.hi.z, c.z)};
    }
  }
  return box;
}

void add_huge_triangles(CollisionWorld& w, const HugeTraceBox& box) {
  const Vec3 c{(box.lo.x + box.hi.x) / 2, (box.lo.y + box.hi.y) / 2, box.lo.z};
  constexpr float kFloor = 16383;  // 256 cells a side: the largest footprint that is not wide
  for (const float sx : {-1.0f, 1.0f}) {
    for (const float sy : {-1.0f, 1.0f}) {
      add_collision_triangle(w, c, {c.x + sx * kFloor, c.y, c.z}, {c.x, c.y + sy * kFloor, c.z}, kHitLevel, {});
    }
  }
  constexpr float kWall = 100000;
  for (const float y : {box.lo.y - 200, box.hi.y + 200}) {
    add_collision_triangle(w, {c.x - kWall, y, c.z}, {c.x + kWall, y, c.z}, {c.x, y, c.z + 600}, kHitLevel, {});
  }
  constexpr float kCeiling = 1e6f;
  add_collision_triangle(w, {c.x - kCeiling, c.y - kCeiling, c.z + 400}, {c.x + kCeiling, c.y - kCeiling, c.z + 400},
                         {c.x, c.y + kCeiling, c.z + 400}, kHitLevel, {});
  add_collision_triangle(w, {c.x - kCeiling, c.y + kCeiling, c.z + 450}, {c.x + kCeiling, c.y + kCeiling, c.z + 450},
                         {c.x, c.y - kCeiling, c.z + 450}, kHitLevel, {});
  add_collision_triangle(w, {1e30f, 1e30f, 0}, {2e30f, 1e30f, 0}, {1e30f, 2e30f, 0}, kHitLevel, {});
  add_collision_triangle(w, {-1e9f, -1e9f, 0}, {-2e9f, -1e9f, 100}, {-1e9f, -2e9f, 0}, kHitLevel, {});
}

CollisionWorld& huge_triangle_world() {
  static CollisionWorld w = [] {
    CollisionWorld out = new_collision_world(nullptr);
    add_huge_triangles(out, huge_demo_box());
    return out;
  }();
  return w;
}

struct HugeTraceSegment {
  Vec3 start, end;
};

std::vector<HugeTraceSegment> huge_trace_segments(float length) {
  const HugeTraceBox box = huge_demo_box();
  testing::SceneRandom r(21);
  std::vector<HugeTraceSegment> out;
  for (std::size_t i = 0; i < kHugeTraceCount; ++i) {
    const Vec3 start{r.uniform(box.lo.x, box.hi.x), r.uniform(box.lo.y, box.hi.y), box.lo.z + r.uniform(50, 150)};
    const float yaw = r.uniform(0, 6.2831855f);
    const float pitch = r.uniform(-0.6f, 0.3f);
    const Vec3 dir{std::cos(yaw) * std::cos(pitch), std::sin(yaw) * std::cos(pitch), std::sin(pitch)};
    out.push_back({start, start + dir * length});
  }
  return out;
}

void BM_HugeTriangleTrace(benchmark::State& state) {
  CollisionWorld& w = state.range(0) ? huge_triangle_world() : huge_demo_collision();
  const std::vector<HugeTraceSegment> traces = huge_trace_segments(static_cast<float>(state.range(1)));
  const Vec3 extent = state.range(2) ? Vec3{25, 25, 44} : Vec3{};
  std::size_t i = 0, hits = 0;
  for (auto _ : state) {
    const HugeTraceSegment& s = traces[i++ % traces.size()];
    const TraceHit hit = collision_trace(w, s.start, s.end, extent, std::nullopt, true);
    hits += hit.hit() ? 1 : 0;
    benchmark::DoNotOptimize(hit);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HugeTriangleTrace)
    ->ArgNames({"world", "length", "extent"})
    ->ArgsProduct({{0, 1}, {26, 2000, 40000}, {0, 1}});

void BM_HugeTriangleWorldBuild(benchmark::State& state) {
  const HugeTraceBox box = huge_demo_box();
  for (auto _ : state) {
    CollisionWorld w = new_collision_world(nullptr);
    add_huge_triangles(w, box);
    benchmark::DoNotOptimize(w.primitives.data());
  }
}
BENCHMARK(BM_HugeTriangleWorldBuild)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv7::world
