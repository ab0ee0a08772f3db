// The level collision build over a generated map: 500 blocking static-mesh
// actors over a 200-triangle mesh with a collision model, a volume, two
// movers and a 129 x 129 terrain (about 130,000 triangles in all). The map's
// objects are made live once; each iteration builds the collision world.
//
// Counters: triangles registered, and the peak of heap bytes in use during
// one build above what was in use before it (every allocation of the
// program is counted through the replaced global operator new).
// Target: one build in well under a second.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "support/world_kit/collision_map.h"
#include "support/world_kit/world_kit.h"
#include "world/collision/level_collision.h"
#include "world/lib/level_objects.h"

namespace {

std::atomic<std::size_t> g_in_use{0};
std::atomic<std::size_t> g_peak{0};

void note_allocation(void* p) {
  if (!p) return;
  const std::size_t now = g_in_use.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  std::size_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}

}  // namespace

// The replacements stay out of line, as the allocation functions they stand
// for are: inlined into the library's allocators, GCC would match the
// std::free inside this operator delete against the operator new the
// memory came from and take the pair for a mismatch.
[[gnu::noinline]] void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) throw std::bad_alloc();
  note_allocation(p);
  return p;
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
  if (p) g_in_use.fetch_sub(malloc_usable_size(p));
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace qv7::world {
namespace {

constexpr testing::GeneratedMapOptions kBenchMap{.mesh_actors = 500, .mesh_triangles = 200, .terrain_size = 129};

struct LoadedMap {
  testing::KitWorld world;
  package::SharedPackage map;
  LevelObjects objects;

  LoadedMap() : world(build()) {
    map = *package::package_set_load(world.packages(), testing::kCollisionMapPackage);
    objects = instantiate_map_objects(world.vm(), map);
  }
  static testing::KitWorld build() {
    testing::WorldKit kit;
    testing::add_collision_classes(kit);
    kit.add_file("Maps/CollisionMap.unr", testing::generated_collision_map(kBenchMap));
    return kit.build();
  }
};

void BM_BuildLevelCollision(benchmark::State& state) {
  static LoadedMap loaded;
  std::size_t triangles = 0;
  std::size_t peak_growth = 0;
  for (auto _ : state) {
    const std::size_t before = g_in_use.load();
    g_peak.store(before);
    CollisionWorld world = build_level_collision(loaded.world.vm(), loaded.map, loaded.objects.model, loaded.objects.actors);
    peak_growth = std::max(peak_growth, g_peak.load() - before);
    triangles = world.primitives.size();
    benchmark::DoNotOptimize(world);
  }
  state.counters["triangles"] = static_cast<double>(triangles);
  state.counters["peak_MiB"] = static_cast<double>(peak_growth) / (1024.0 * 1024.0);
}
BENCHMARK(BM_BuildLevelCollision)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv7::world
