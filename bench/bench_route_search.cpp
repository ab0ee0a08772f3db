// Route search over a 1,000-node grid of navigation points (40 x 25, 200
// units apart) parted by three walls with gaps at alternate ends, so the
// corner-to-corner route winds through all three gaps. Each search picks
// its anchors with traces against the walls, as the script's searches do.
//
//   BM_FindRouteCornerToCorner  one corner of the grid to the other
//   BM_FindRouteShort           three nodes across open floor
//
// Target: at least 1,000 corner-to-corner searches per second.

#include <benchmark/benchmark.h>

#include "support/collision_geometry.h"
#include "support/world_kit/nav_kit.h"
#include "world/lib/world.h"
#include "world/nav/route_search.h"

namespace qv7::world {
namespace {

constexpr int kColumns = 40;
constexpr int kRows = 25;
constexpr float kSpacing = 200.0f;
constexpr float kWallThickness = 10.0f;
constexpr float kGridHeight = (kRows - 1) * kSpacing;

// A wall halfway between two columns, covering every row but the two at one
// end.
struct GridWall {
  float x;
  float y0;
  float y1;
};

constexpr float wall_x(int column) { return column * kSpacing + kSpacing / 2; }
constexpr float kGap = 2 * kSpacing;
const GridWall kWalls[] = {{wall_x(9), -kSpacing, kGridHeight - kGap},
                           {wall_x(19), kGap - kSpacing / 2, kGridHeight + kSpacing},
                           {wall_x(29), -kSpacing, kGridHeight - kGap}};

bool crosses_wall(core::Vec3 a, core::Vec3 b) {
  for (const GridWall& wall : kWalls) {
    const bool across = (a.x < wall.x) != (b.x < wall.x);
    if (across && a.y > wall.y0 && a.y < wall.y1) return true;
  }
  return false;
}

struct RouteBench {
  testing::KitWorld w = testing::nav_kit();
  testing::AiPair ai = testing::ai_pair(w, "Bot", {-50, -50, 0});

  RouteBench() {
    testing::grid_graph(w, kColumns, kRows, kSpacing, {}, crosses_wall);
    for (const GridWall& wall : kWalls) {
      testing::add_triangles(w.world().collision,
                             testing::box_triangles({wall.x - kWallThickness / 2, wall.y0, -100},
                                                    {wall.x + kWallThickness / 2, wall.y1, 500}));
    }
  }
  void search(core::Vec3 from, core::Vec3 goal, benchmark::State& state) {
    w.set(ai.pawn, "Location", testing::vector_value(from));
    for (auto _ : state) {
      const RouteResult found = find_route(w.vm(), ai.controller, goal, std::nullopt);
      if (!found.found) state.SkipWithError("no route");
      benchmark::DoNotOptimize(found);
    }
  }
};

void BM_FindRouteCornerToCorner(benchmark::State& state) {
  RouteBench bench;
  bench.search({-50, -50, 0}, {(kColumns - 1) * kSpacing + 50, kGridHeight + 50, 0}, state);
}
BENCHMARK(BM_FindRouteCornerToCorner);

void BM_FindRouteShort(benchmark::State& state) {
  RouteBench bench;
  bench.search({12 * kSpacing + 20, 10 * kSpacing, 0}, {15 * kSpacing - 20, 10 * kSpacing, 0}, state);
}
BENCHMARK(BM_FindRouteShort);

}  // namespace
}  // namespace qv7::world
