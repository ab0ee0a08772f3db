// The play command's frame: the running world drawn as the player sees it
// and written as a PNG.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/env.h"
#include "core/vec3_text.h"
#include "core/numeric.h"
#include "core/png_writer.h"
#include "render/frame.h"
#include "render/gpu_layer.h"
#include "render/loader_scene_assets.h"
#include "render/play_scene.h"
#include "render/scene_renderer.h"
#include "view/draw_list.h"
#include "view/frame_cuts.h"
#include "view/overlay_quads.h"
#include "view/play.h"
#include "view/play_camera.h"
#include "view/play_frame.h"
#include "view/play_switches.h"
#include "view/static_inputs.h"
#include "view/static_mesh_filter.h"
#include "world/input/input_bindings.h"
#include "world/level/tick_world.h"
#include "world/lib/error_report.h"
#include "world/lib/player.h"
#include "world/lib/scripted_actions.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::view {
namespace {

constexpr std::string_view kUnlitSwitch = "QV7_UNLIT";
constexpr std::string_view kNoHudSwitch = "QV7_NO_HUD";
constexpr std::string_view kSoakSwitch = "QV7_SOAK";
constexpr std::size_t kReportedSoakFrames = 5;
// Soak frames whose submissions may still be on the GPU: a wait for each
// frame's would cost more than the frame.
constexpr uint32_t kSoakFramesInFlight = 64;

// Whole seconds and the nanoseconds left over are converted to float apart, then added: 1.25 s is
// 1 + 250000000 / 1e9 = 1.25, times 1000 = 1250 ms.
float milliseconds_since(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - whole);
  return (static_cast<float>(whole.count()) + static_cast<float>(nanos.count()) / 1e9f) * 1000.0f;
}

// Keeps the slowest samples, by frame plus HUD time, ties in frame order.
void keep_slowest(std::vector<SoakSample>& slowest, const SoakSample& sample) {
  const auto cost = [](const SoakSample& s) { return core::float_total_order_key(s.frame_ms + s.hud_ms); };
  // The list runs from slowest to fastest, and the new sample goes before the first one strictly
  // cheaper, so equal costs stay in frame order. With 9, 7 and 7 kept, a new 8 goes in at index 1
  // and a new 7 at index 3.
  const auto at = std::find_if(slowest.begin(), slowest.end(),
                               [&](const SoakSample& kept) { return cost(kept) < cost(sample); });
  // With five samples kept and none of them cheaper, the index is 5 and the new one is dropped.
  // Otherwise the insert may make six for a moment, and the last, the cheapest, is taken off.
  if (static_cast<std::size_t>(at - slowest.begin()) >= kReportedSoakFrames) return;
  slowest.insert(at, sample);
  if (slowest.size() > kReportedSoakFrames) slowest.pop_back();
}

}  // namespace

std::optional<uint32_t> soak_frames_from_env() {
  const std::optional<uint32_t> frames = core::env_u32(kSoakSwitch);
  // None and 0 mean different things to render_play_frame: with 0 it still prints the soak's
  // summary line, but runs no frame and keeps its first draw list.
  if (!frames) return std::nullopt;
  return std::min(*frames, kMaxSoakFrames);
}

std::vector<SoakSample> run_soak(const LiveDrawInputs& draws, uint32_t frames) {
  script::Vm& vm = draws.vm;
  if (const std::optional<std::string> held = core::env_text(world::kHoldSwitch)) {
    world::press_key(world::world_of(vm).input, *held);
  }
  // One cache serves the whole soak, so a HUD texture is looked up in the frame that first uses it
  // and later frames are timed without that cost.
  OverlayTextureCache soak_cache;
  std::vector<SoakSample> slowest;
  for (uint32_t k = 0; k < frames; ++k) {
    const auto started = std::chrono::steady_clock::now();
    // The four steps are timed one by one and their results dropped. World, view and draw list add
    // up to frame_ms, while the HUD pass is kept apart as hud_ms.
    world::tick_world(vm, kPlayTickSeconds);
    const float world_ms = milliseconds_since(started);
    const auto viewed = std::chrono::steady_clock::now();
    (void)world::player_calc_view(vm);
    const float view_ms = milliseconds_since(viewed);
    const auto drawn = std::chrono::steady_clock::now();
    (void)build_live_draw_list(draws);
    const float draws_ms = milliseconds_since(drawn);
    const auto hud_started = std::chrono::steady_clock::now();
    (void)build_hud_quads(vm, draws.loader, soak_cache, kDefaultFrameSize.width, kDefaultFrameSize.height);
    const float hud_ms = milliseconds_since(hud_started);
    keep_slowest(slowest, {(world_ms + view_ms) + draws_ms, hud_ms, k});
    // A drawn frame's submission carries the queue writes of its draw list
    // (the re-posed skinned vertices). The soak draws nothing, so it submits
    // them itself, untimed, and now and then waits for them: else each write
    // would keep its staging buffer and copy command until the final frame.
    draws.gpu.queue.submit({});
    // k starts at 0, so the waits come after the 64th frame, the 128th and so on. A soak of 100
    // frames waits once, at k = 63, and leaves the last 36 submissions without a wait here.
    if ((k + 1) % kSoakFramesInFlight == 0) render::wait_idle(draws.gpu.device);
  }
  return slowest;
}

core::Result<void, std::string> play_frame(PlayRun& run) {
  // A failed render returns here, so the PNG is written only from a finished image.
  QV7_TRY(const FramePixels frame, render_play_frame(run));
  return core::write_png(run.command.output, frame.size.width, frame.size.height, frame.rgba);
}

// The order of the stages matters. The soak moves the world, so the camera, HUD and particles are
// taken after it and the actors' draw list is built again; the HUD, flash and particle stages come
// before the script error report, so that it covers them too. The texture sources and the draw
// inputs refer to locals of this function, which must live until the read-back is done.
core::Result<FramePixels, std::string> render_play_frame(PlayRun& run) {
  script::Vm& vm = run.vm;
  std::ostream& err = run.err;
  const std::string map_name = run.map->name;
  const render::ActorFilter filter = static_mesh_actor_filter(vm, map_name);
  render::StaticWorldInputs inputs =
      build_static_batches(vm, run.loader, map_name, !core::env_present(kUnlitSwitch));
  render::LoaderSceneAssets scene_assets(run.loader);
  const render::Scene scene = render::build_scene_for_play(scene_assets, run.map, filter, inputs);
  // Moved out only after the scene has been built from the inputs. The draw inputs below hold a
  // bare pointer to this light set, so it must stay in place for every later draw list; without
  // lights the pointer is null.
  const std::optional<render::LightSet> lights = std::move(inputs.lights);

  QV7_TRY(const SharedGpu gpu, run.gpu_source());
  render::DynamicPipelines dynamic = render::create_dynamic_pipelines(*gpu);
  DrawCaches caches;
  const LiveDrawInputs draw_inputs{vm, run.loader, *gpu, dynamic, caches, lights ? &*lights : nullptr, err};
  std::vector<render::DynamicDraw> draws = build_live_draw_list(draw_inputs);
  err << fmt::format("{} static batches, {} live actors drawn\n", scene.batches.size(), draws.size());

  if (const std::optional<uint32_t> frames = soak_frames_from_env()) {
    // The first draw list has already done its uploads, so the difference is what the soak added:
    // a count of 12 before and 15 after prints 3 mesh uploads (was 12).
    const uint64_t uploads_before = caches.skinned_upload_count;
    for (const SoakSample& sample : run_soak(draw_inputs, *frames)) {
      err << fmt::format("soak: slowest frame +{}: world {} ms, hud {} ms\n", sample.frame,
                         core::float_fixed(sample.frame_ms, 1), core::float_fixed(sample.hud_ms, 1));
    }
    err << fmt::format("soak: {} frames, {} mesh uploads (was {})\n", *frames,
                       caches.skinned_upload_count - uploads_before, uploads_before);
    // The world moved on: draw its actors where the soak left them.
    if (*frames > 0) draws = build_live_draw_list(draw_inputs);
  }

  // Chosen after the soak, so that the view belongs to the world as it is drawn and not as it
  // stood before the extra ticks.
  QV7_TRY(const core::Camera camera, choose_play_camera(vm, err));
  const core::ImageSize size = frame_size_from_env();
  // Text that does not parse has already become the default size, so what is refused here is a
  // readable size with a side of 0 or above the texture limit. The check comes before the renderer
  // and the frame's images are made.
  if (size.width < 1 || size.width > render::kMaxTextureSide || size.height < 1 ||
      size.height > render::kMaxTextureSide) {
    return core::Err(fmt::format("image size {}x{} is not supported", size.width, size.height));
  }
  const render::SceneRenderer renderer = render::scene_renderer_new(*gpu, scene);

  // Filled by the HUD pass and read again by overlay_source during the render: world-made textures
  // have no package to be loaded from, so their images must be kept until then.
  OverlayTextureCache overlay_cache;
  FrameCutWarnings cuts;
  const bool hud = !core::env_present(kNoHudSwitch);
  std::vector<render::OverlayQuad> quads;
  if (hud) quads = build_hud_quads(vm, run.loader, overlay_cache, size.width, size.height);
  // Added behind the HUD's tiles, since the flashes lie over them. They are added under QV7_NO_HUD
  // as well, and the line printed below counts them among the HUD quads.
  for (render::OverlayQuad& flash : build_flash_quads(vm, size.width, size.height)) quads.push_back(std::move(flash));
  err << fmt::format("{} HUD quads\n", quads.size());
  if (hud) cuts.after_hud_pass(vm, err);

  render::OverlayPipeline overlay = render::create_overlay_pipeline(*gpu);
  render::ParticlePipelines particle_pipelines = render::create_particle_pipelines(*gpu);
  // Uses the camera the frame is rendered with; quads built for another one would not face the
  // viewer.
  const ParticleFrame particles = collect_frame_particles(vm, run.loader, camera);
  err << fmt::format("{} particle quads ({} particles alive)\n", particles.quads.size(), particles.alive);
  cuts.after_particles(vm, err);
  // Every script of the frame has run: the level's script errors, as the
  // runner reports them.
  world::report_level_script_errors(world::world_of(vm), err);
  assets::Loader& loader = run.loader;
  // Particles name package textures only, so the overlay's cache of
  // world-made images is not asked.
  const render::TextureSource particle_source = [&loader](const render::TextureKey& key) {
    return load_alpha_texture_by_key(loader, key);
  };
  const std::optional<render::ParticleBuffer> particle_buffer =
      render::build_particle_vertices(particle_pipelines, *gpu, particles.quads, particle_source);
  std::optional<render::ParticleSet> particle_set;
  // Without a vertex buffer the set stays empty, and the frame is rendered with no particles.
  if (particle_buffer) particle_set.emplace(render::ParticleSet{particle_pipelines, *particle_buffer});

  const render::TextureSource overlay_source = [&overlay_cache, &loader](const render::TextureKey& key) {
    return resolve_overlay_texture(overlay_cache, loader, key);
  };
  std::vector<uint8_t> pixels =
      render::render_readback_frame(*gpu, size.width, size.height,
                                    {.dynamic = dynamic,
                                     .scene = renderer,
                                     .draws = draws,
                                     .particles = particle_set,
                                     .camera = camera,
                                     .overlay = overlay,
                                     .quads = quads,
                                     .overlay_source = overlay_source});
  return FramePixels{size, std::move(pixels)};
}

}  // namespace qv7::view
