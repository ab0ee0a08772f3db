// The trace natives, the closest navigation point and volume containment.
//
//   BM_Trace/long:L/extent:E  Trace with trace-actors among 1,000 actors on a
//                             32 x 32 lattice 125 units apart, over a floor:
//                             a 100-unit (L=0) or 2,000-unit (L=1) line
//                             across the lattice, as a line (E=0) or with a
//                             (16, 16, 16) box (E=1)
//   BM_TraceActors/long:L     TraceActors along the same lines
//   BM_FindClosestNavPoint    the override among 200 navigation points, all
//                             within reach, behind a few walls
//   BM_Encompasses            one Encompasses test (the brush is decoded on
//                             every call)

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "package/set.h"
#include "script/value.h"
#include "script/vm.h"
#include "support/collision_geometry.h"
#include "support/world_kit/collision_map.h"
#include "support/world_kit/natives_kit.h"
#include "world/collision/collision_world.h"
#include "world/lib/world.h"
#include "world/natives/closest_nav_point.h"
#include "world/natives/trace_natives.h"
#include "world/natives/volume_encompasses.h"

namespace qv7::world {
namespace {

using core::Vec3;
using script::ObjId;
using script::Value;
using T = testing::PropertyType;

constexpr int kTraceGridSide = 32;
constexpr float kTraceSpacing = 125.0f;
constexpr float kShortLine = 100.0f;
constexpr float kLongLine = 2000.0f;

testing::ActorKit bench_kit_parts() {
  testing::ActorKit parts = testing::natives_kit_parts();
  testing::WorldKit& kit = parts.kit;
  // Both flags go on the kit's base actor class before the world is built, so any actor placed
  // later can have them set, whatever its class.
  for (const char* flag : {"bBlockZeroExtentTraces", "bProjTarget"}) {
    kit.add_property(kit.actor, testing::kit_field(flag, T::Bool));
  }
  kit.add_class({.name = "NavigationPoint"});
  return parts;
}

// The scene for both trace benchmarks. Each call of a benchmark function builds its own copy
// before the timed loop, so no trace sees actors left by another run and the set-up isn't timed.
struct LatticeWorld {
  testing::KitWorld w = testing::build_natives_world(bench_kit_parts());
  ObjId caller;

  LatticeWorld() {
    CollisionWorld& collision = w.world().collision;
    // This assignment replaces the whole collision world, so it has to come before the floor and
    // the actors are added; shapes put in earlier would be lost. The reference stays good because
    // it names the world's own member.
    collision = new_collision_world(nullptr);
    testing::add_triangles(collision, testing::floor_triangles(-500, -500, kTraceGridSide * kTraceSpacing + 500,
                                                               kTraceGridSide * kTraceSpacing + 500, 0));
    for (int row = 0; row < kTraceGridSide; ++row) {
      for (int col = 0; col < kTraceGridSide; ++col) {
        const ObjId a = w.add_actor("Pawn", "P");
        // A centre at height 40 with a half height of 40 stands each cylinder on the floor at 0.
        // Columns and rows run from 0 to 31 * 125 = 3875.
        testing::place_cylinder(w, a, {col * kTraceSpacing, row * kTraceSpacing, 40}, 20, 40);
        w.set(a, "bBlockZeroExtentTraces", Value::of_bool(true));
        w.set(a, "bBlockActors", Value::of_bool(true));
      }
    }
    caller = w.add_actor("Thing", "Caller");
    w.set(caller, "bCollideActors", Value::of_bool(true));
  }
};

// A line across the lattice between its rows, so only cylinders near it
// are hit by a box trace, and none by a line.
std::vector<Value> trace_args(bool long_line, bool box) {
  // Rows 8 and 9 lie at y = 1000 and 1125, so the start at 1062.5 is midway. The end at 1092.5 is
  // 32.5 short of row 9: more than the radius 20, so a line passes, but less than 20 + 16 = 36, so
  // a box touches. The long line ends at x = 3000, still inside the lattice. Changing the spacing,
  // radius or drift of 30 can undo this.
  const Vec3 start{1000, 1000 + kTraceSpacing / 2, 40};
  const Vec3 end{start.x + (long_line ? kLongLine : kShortLine), start.y + 30, 40};
  // The end comes before the start in the argument list. An empty last value stands for no extent,
  // which makes it a line trace.
  return {Value(), Value(), testing::vector_value(end), testing::vector_value(start), Value::of_bool(true),
          box ? testing::vector_value({16, 16, 16}) : Value()};
}

void BM_Trace(benchmark::State& state) {
  LatticeWorld s;
  std::vector<Value> args = trace_args(state.range(0) != 0, state.range(1) != 0);
  for (auto _ : state) {
    // A fresh copy gives every call the same arguments, even if a call changes its list. The copy
    // is inside the timed loop and so part of the figure.
    std::vector<Value> call = args;
    script::NativeResult r = native_trace(s.w.vm(), s.caller, call);
    benchmark::DoNotOptimize(r);
  }
}

void BM_TraceActors(benchmark::State& state) {
  LatticeWorld s;
  const bool long_line = state.range(0) != 0;
  // Keep these two points equal to those in trace_args, or the two benchmarks no longer trace the
  // same lines. Here the box is always passed.
  const Vec3 start{1000, 1000 + kTraceSpacing / 2, 40};
  const Vec3 end{start.x + (long_line ? kLongLine : kShortLine), start.y + 30, 40};
  std::vector<Value> args{Value::none_object(), Value::none_object(), Value(), Value(),
                          testing::vector_value(end), testing::vector_value(start), testing::vector_value({16, 16, 16})};
  std::size_t rows = 0;
  for (auto _ : state) {
    script::IteratorResult r = native_trace_actors(s.w.vm(), s.caller, args);
    // A failed call adds no rows and the loop goes on.
    rows += r.ok() ? r.value().size() : 0;
    benchmark::DoNotOptimize(r);
  }
  // The total is divided by the iterations, so the counter shows rows per call: 3,000 rows over
  // 1,000 calls reads as 3.
  state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}

void BM_FindClosestNavPoint(benchmark::State& state) {
  testing::KitWorld w = testing::build_natives_world(bench_kit_parts());
  CollisionWorld& collision = w.world().collision;
  collision = new_collision_world(nullptr);
  testing::add_triangles(collision, testing::floor_triangles(-2000, -2000, 2000, 2000, 0));
  // Eight walls 100 wide start every 250 units from x = -1000, leaving gaps of 150. From the pawn
  // at the origin, some points beyond y = 216 are hidden and others show through a gap.
  for (int i = 0; i < 8; ++i) {
    const float x = -1000.0f + 250.0f * static_cast<float>(i);
    testing::add_triangles(collision, testing::box_triangles({x, 200, 0}, {x + 100, 216, 200}));
  }
  // The fixed seed puts the points in the same places on every run, so figures can be compared.
  testing::SceneRandom random(7);
  for (int i = 0; i < 200; ++i) {
    const ObjId node = w.add_actor("NavigationPoint", "N");
    w.set(node, "Location", testing::vector_value({random.uniform(-1000, 1000), random.uniform(-1000, 1000), 40}));
  }
  const ObjId controller = w.add_actor("Controller", "AI");
  const ObjId pawn = w.add_actor("Pawn", "Body");
  testing::place_cylinder(w, pawn, {0, 0, 40}, 20, 40);
  w.set(controller, "Pawn", Value::of_object(pawn));
  std::vector<Value> none;
  for (auto _ : state) {
    script::NativeResult r = native_find_closest_nav_point(w.vm(), controller, none);
    benchmark::DoNotOptimize(r);
  }
}

void BM_Encompasses(benchmark::State& state) {
  testing::CollisionMapWriter map("BenchVolumes");
  const testing::ObjRef cube = map.model("Cube", testing::bsp_box({-64, -64, -64}, {64, 64, 64}));
  testing::ActorKit parts = bench_kit_parts();
  parts.kit.add_file(map.file_path(), map.build());
  testing::KitWorld w = testing::build_natives_world(parts);
  auto package = package::package_set_load(w.packages(), "BenchVolumes");
  if (!package.ok()) {
    state.SkipWithError("map package did not load");
    return;
  }
  const ObjId volume = w.add_actor("PhysicsVolume", "V");
  // The writer's reference counts exports from 1 while the lookup takes an index from 0, hence the
  // minus one: reference 1 is export 0.
  w.set(volume, "Brush", Value::of_object(w.vm().db.object_for_export(**package, cube - 1)));
  w.set(volume, "Rotation", Value::rotator(0, 8192, 0));
  const ObjId other = w.add_actor("Thing", "O");
  // This offset is about 37 units long, less than the cube's half side of 64, so with the volume
  // at the origin the point is inside at any rotation.
  w.set(other, "Location", testing::vector_value({10, 20, 30}));
  std::vector<Value> args{Value::of_object(other)};
  for (auto _ : state) {
    script::NativeResult r = native_volume_encompasses(w.vm(), volume, args);
    benchmark::DoNotOptimize(r);
  }
}

// The names follow the order of the ranges: range(0) is long, range(1) is extent. The product
// gives four rows.
BENCHMARK(BM_Trace)->ArgNames({"long", "extent"})->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK(BM_TraceActors)->ArgName("long")->Arg(0)->Arg(1);
BENCHMARK(BM_FindClosestNavPoint);
BENCHMARK(BM_Encompasses);

}  // namespace
}  // namespace qv7::world
