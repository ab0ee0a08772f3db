// qv7-view play on the demo game: the command's start-up (game folder,
// classes, level load) with no ticks; the live draw list after 120 ticks,
// once with nothing changing between lists (a signature check per skinned
// actor, no skinning, no GPU write) and once with the skinned actors'
// channel-0 frame advancing before every list (a re-pose each); and the
// whole 1280x720 frame after 120 ticks (static inputs, scene, live actors,
// overlay, render and readback; no PNG). The GPU is the default context.
//
// The world-input passes run over a generated level of 5,000 actors: 1,000
// lights, 50 zones, 500 static-mesh candidates (static, drawn as a static
// mesh, without a mesh that loads) and one terrain of 32 empty layer slots,
// besides plain actors; each pass is linear in the actor list.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "assets/loader.h"
#include "package/set.h"
#include "script/value.h"
#include "support/world_kit/view_kit.h"
#include "support/world_kit/world_kit.h"
#include "view/draw_list.h"
#include "view/light_gathering.h"
#include "view/play.h"
#include "view/play_frame.h"
#include "view/static_inputs.h"
#include "view/static_mesh_filter.h"
#include "world/anim/anim_state.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

#include "demo_game_folder.h"

namespace qv7::view {
namespace {
namespace view_play_bench {

using script::ObjId;
using script::Value;

constexpr uint32_t kWarmTicks = 120;

// Runs the play command on the demo, handing the running level to `body` in
// place of the frame.
void with_demo_run(benchmark::State& state, uint32_t ticks, const std::function<void(PlayRun&)>& body) {
  ViewHooks hooks;
  hooks.frame = [&body](PlayRun& run) -> core::Result<void, std::string> {
    body(run);
    return {};
  };
  const PlayCommand command{bench::demo_game_folder().string(), "Demo", "unused.png", ticks};
  std::ostringstream err;
  const auto ran = run_play(command, err, hooks);
  if (!ran) state.SkipWithError(ran.error().c_str());
}

void BM_PlayStartup(benchmark::State& state) {
  const PlayCommand command{bench::demo_game_folder().string(), "Demo", "unused.png", 0};
  ViewHooks hooks;
  hooks.frame = [](PlayRun&) -> core::Result<void, std::string> { return {}; };
  for (auto _ : state) {
    std::ostringstream err;
    benchmark::DoNotOptimize(run_play(command, err, hooks).ok());
  }
}
BENCHMARK(BM_PlayStartup)->Unit(benchmark::kMillisecond);

// range(0): 1 advances every skinned actor's channel-0 frame before each list.
void BM_DemoLiveDrawList(benchmark::State& state) {
  const bool advancing = state.range(0) != 0;
  with_demo_run(state, kWarmTicks, [&](PlayRun& run) {
    auto gpu = run.gpu_source();
    if (!gpu) {
      state.SkipWithError(gpu.error().c_str());
      return;
    }
    render::DynamicPipelines pipelines = render::create_dynamic_pipelines(**gpu);
    DrawCaches caches;
    std::ostringstream err;
    const LiveDrawInputs in{run.vm, run.loader, **gpu, pipelines, caches, nullptr, err};
    (void)build_live_draw_list(in);
    std::vector<ObjId> skinned;
    for (const auto& entry : caches.skinned_actors) skinned.push_back(entry.first);
    for (auto _ : state) {
      if (advancing) {
        for (const ObjId actor : skinned) world::anim_state_mut(run.vm, actor, 0)->frame += 0.25f;
      }
      benchmark::DoNotOptimize(build_live_draw_list(in).size());
      if (advancing) {
        // Submitted, untimed, as a drawn frame submits them: else the
        // re-poses' writes would pile up for the whole loop.
        state.PauseTiming();
        (*gpu)->queue.submit({});
        state.ResumeTiming();
      }
    }
    render::wait_idle((*gpu)->device);
    state.counters["skinned"] = static_cast<double>(skinned.size());
    state.counters["poses"] = static_cast<double>(caches.poses);
  });
}
BENCHMARK(BM_DemoLiveDrawList)->Arg(0)->Arg(1)->ArgNames({"advancing"});

void BM_DemoPlayFrame(benchmark::State& state) {
  with_demo_run(state, kWarmTicks, [&](PlayRun& run) {
    // One GPU for every frame, as one command has.
    auto gpu = run.gpu_source();
    if (!gpu) {
      state.SkipWithError(gpu.error().c_str());
      return;
    }
    const SharedGpu shared = *gpu;
    const GpuSource lend = [shared]() -> core::Result<SharedGpu, std::string> { return shared; };
    PlayRun lent{run.command, run.packages, run.loader, run.vm, run.map, run.err, lend};
    for (auto _ : state) {
      auto frame = render_play_frame(lent);
      if (!frame) {
        state.SkipWithError(frame.error().c_str());
        return;
      }
      benchmark::DoNotOptimize(frame->rgba.data());
    }
  });
}
BENCHMARK(BM_DemoPlayFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the world-input passes over a generated level ----

constexpr uint32_t kActors = 5000;
constexpr uint32_t kLights = 1000;
constexpr uint32_t kZones = 50;
constexpr uint32_t kPlacements = 500;
constexpr uint32_t kTerrainLayers = 32;

testing::KitWorld generated_world() {
  testing::WorldKit kit;
  testing::add_view_classes(kit, kTerrainLayers);
  kit.add_class({.name = "Thing"});
  testing::KitWorld w = kit.build();

  const auto map_name = std::make_shared<const std::string>("arena");
  auto map_actor = [&](std::string_view class_name, uint32_t index) {
    const ObjId id = w.add_actor(class_name, "Actor" + std::to_string(index));
    w.vm().db.objects.at(id).export_key = script::PackageKey{map_name, index};
    return id;
  };
  uint32_t index = 0;
  for (uint32_t i = 0; i < kLights; ++i, ++index) {
    const ObjId light = map_actor("Thing", index);
    w.set(light, "LightType", Value::of_byte(1));
    w.set(light, "LightBrightness", Value::of_float(128));
    w.set(light, "LightHue", Value::of_byte(static_cast<uint8_t>(i)));
    w.set(light, "LightRadius", Value::of_float(static_cast<float>(i % 16)));
    w.set(light, "Location", Value::vector(static_cast<float>(i % 100) * 64, static_cast<float>(i / 100) * 64, 0));
  }
  for (uint32_t i = 0; i < kZones; ++i, ++index) {
    w.set(map_actor("ZoneInfo", index), "AmbientVector", Value::vector(0.1f, 0.1f, static_cast<float>(i) / kZones));
  }
  for (uint32_t i = 0; i < kPlacements; ++i, ++index) {
    // Static-mesh candidates that pass every check of the placement but the
    // last: their mesh names nothing, so no package is loaded.
    const ObjId placed = map_actor("Thing", index);
    w.set(placed, "DrawType", Value::of_byte(8));
    w.set(placed, "bStatic", Value::of_bool(true));
    w.set(placed, "DrawScale3D", Value::vector(1, 2, 3));
  }
  map_actor("TerrainInfo", index++);
  while (index < kActors) map_actor("Thing", index++);
  return w;
}

struct GeneratedLevel {
  testing::KitWorld world = generated_world();
  assets::Loader loader{world.packages()};
};

GeneratedLevel& generated_level() {
  static GeneratedLevel level;
  return level;
}

void BM_StaticInputs(benchmark::State& state) {
  GeneratedLevel& level = generated_level();
  for (auto _ : state) {
    const render::StaticWorldInputs inputs = build_static_batches(level.world.vm(), level.loader, "arena", false);
    benchmark::DoNotOptimize(inputs.terrain_layers.size());
  }
}
BENCHMARK(BM_StaticInputs)->Unit(benchmark::kMicrosecond);

void BM_CollectLights(benchmark::State& state) {
  GeneratedLevel& level = generated_level();
  for (auto _ : state) {
    const render::LightSet lights = collect_lights(level.world.vm(), "arena");
    benchmark::DoNotOptimize(lights.actor_lights.size());
  }
  state.counters["lights"] = static_cast<double>(collect_lights(level.world.vm(), "arena").actor_lights.size());
}
BENCHMARK(BM_CollectLights)->Unit(benchmark::kMicrosecond);

void BM_StaticMeshFilter(benchmark::State& state) {
  GeneratedLevel& level = generated_level();
  for (auto _ : state) {
    const render::ActorFilter filter = static_mesh_actor_filter(level.world.vm(), "arena");
    benchmark::DoNotOptimize(filter(0));
  }
}
BENCHMARK(BM_StaticMeshFilter)->Unit(benchmark::kMicrosecond);

}  // namespace view_play_bench
}  // namespace
}  // namespace qv7::view
