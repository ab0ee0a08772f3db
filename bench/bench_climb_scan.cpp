// The climb scenario's grid search for climbing places around the demo
// level's MountVolume, with the player's pawn: the default range (9 x 9
// columns of 21 probe points) and a wider one (QV7_MOUNT_RANGE 192, still
// 9 x 9 columns, 48 apart), each over the real collision world; then the
// default search with a fake ground that answers at once (flat floor, a
// wall in every direction), which leaves the search's own cost: the loops,
// the pawn's SetLocation calls, its Rotation and Touching.
//
//   BM_ClimbScanDemo/48    the default range
//   BM_ClimbScanDemo/192   the wider range
//   BM_ClimbScanFakeGround the default range, the traces faked
//
// Counters: traces (per scan), traces_per_s (their rate over the whole
// scan) and places.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "run/climb_scan.h"
#include "run/scenario_values.h"
#include "script/value_readers.h"
#include "support/demo_game.h"
#include "support/world_kit/demo_level.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::run {
namespace {
namespace climb_scan_bench {

using core::Vec3;
using script::ObjId;
using world::TraceHit;

constexpr float kFakeFloorZ = 0.0f;
constexpr float kFakeWallTime = 0.5f;

// The running demo level, its pawn and its MountVolume's location.
struct DemoClimb {
  testing::MemoryVm built;
  ObjId pawn;
  Vec3 volume_at;
  ObjId volume;

  DemoClimb() {
    const std::vector<testing::DemoFile>& files = testing::shared_demo_game_files();
    built = testing::memory_vm(files);
    if (!testing::load_demo_level(built, files).ok()) std::abort();
    script::Vm& vm = *built.vm;
    const std::optional<ObjId> controller = world::world_of(vm).player_controller;
    if (!controller) std::abort();
    const std::optional<ObjId> player = script::arg_object(world::get_property(vm, *controller, "Pawn"));
    const std::vector<ObjId> volumes = actors_of_class(vm, "MountVolume");
    if (!player || volumes.empty()) std::abort();
    pawn = *player;
    volume = volumes.front();
    volume_at = script::arg_vector(world::get_property(vm, volume, "Location"));
  }
};

DemoClimb& demo_climb() {
  static DemoClimb demo;
  return demo;
}

void time_scans(benchmark::State& state, const ClimbProbes& inner) {
  DemoClimb& demo = demo_climb();
  std::size_t traces = 0;
  const ClimbProbes counted{[&](Vec3 s, Vec3 e, Vec3 x) {
                              ++traces;
                              return inner.trace(s, e, x);
                            },
                            inner.mounts};
  std::size_t places = 0;
  for (auto _ : state) {
    places = scan_climb_places(*demo.built.vm, demo.pawn, demo.volume, demo.volume_at, counted).size();
  }
  const auto scans = static_cast<double>(state.iterations());
  state.counters["traces"] = static_cast<double>(traces) / scans;
  state.counters["traces_per_s"] = benchmark::Counter(static_cast<double>(traces), benchmark::Counter::kIsRate);
  state.counters["places"] = static_cast<double>(places);
}

// The scan switches' environment variables, as C strings.
const std::string kMountRangeVariable(kMountRangeSwitch);
const std::string kMountZRangeVariable(kMountZRangeSwitch);

void BM_ClimbScanDemo(benchmark::State& state) {
  const std::string range = std::to_string(state.range(0));
  setenv(kMountRangeVariable.c_str(), range.c_str(), 1);
  unsetenv(kMountZRangeVariable.c_str());
  time_scans(state, level_climb_probes(*demo_climb().built.vm));
  unsetenv(kMountRangeVariable.c_str());
}
BENCHMARK(BM_ClimbScanDemo)->Arg(48)->Arg(192)->Unit(benchmark::kMillisecond);

// A floor everywhere at kFakeFloorZ, and a wall half-way along every
// sideways trace.
TraceHit fake_ground(Vec3 s, Vec3 e, Vec3 extent) {
  if (s.z == e.z) {
    return {.kind = world::kHitLevel, .actor = {}, .time = kFakeWallTime,
            .location = {(s.x + e.x) / 2, (s.y + e.y) / 2, s.z}, .normal = {s.x - e.x, s.y - e.y, 0}};
  }
  const float stand = kFakeFloorZ + extent.z;
  if (s.z < stand) return {.kind = world::kHitLevel, .actor = {}, .time = 0, .location = s, .normal = {0, 0, 1}};
  if (e.z > stand) return {};
  return {.kind = world::kHitLevel, .actor = {}, .time = (s.z - stand) / (s.z - e.z),
          .location = {s.x, s.y, stand}, .normal = {0, 0, 1}};
}

void BM_ClimbScanFakeGround(benchmark::State& state) {
  unsetenv(kMountRangeVariable.c_str());
  unsetenv(kMountZRangeVariable.c_str());
  time_scans(state, {fake_ground, [](script::Vm&, ObjId, const TraceHit&) { return true; }});
}
BENCHMARK(BM_ClimbScanFakeGround)->Unit(benchmark::kMillisecond);

}  // namespace climb_scan_bench
}  // namespace
}  // namespace qv7::run
