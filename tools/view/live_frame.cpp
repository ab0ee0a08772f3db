/*
 * Records the GPU commands for one displayed frame of a running level. The constructor builds the
 * static scene, its lights and the pipelines once, so LiveSession makes a new LiveFrames after
 * travel. record() then reads the world as the latest tick left it: actor draws first, then
 * camera, HUD, flashes and particles, and last the command buffers that combine them. The caller
 * presents those buffers and can read the camera and timings afterwards.
 */
#include "view/live_frame.h"

#include <chrono>
#include <ostream>
#include <streambuf>
#include <utility>

#include "core/env.h"
#include "render/frame.h"
#include "render/loader_scene_assets.h"
#include "render/play_scene.h"
#include "view/play_camera.h"
#include "view/play_frame.h"
#include "view/static_inputs.h"
#include "view/static_mesh_filter.h"

namespace qv7::view {
namespace {

constexpr std::string_view kLiveUnlitSwitch = "QV7_UNLIT";
constexpr std::string_view kLiveNoHudSwitch = "QV7_NO_HUD";

// The camera's line is the play command's, once; sixty a second would bury
// everything else.
class DiscardBuffer : public std::streambuf {
 protected:
  // With no put area set, written characters end up here; returning anything but eof reports
  // success, so the stream stays good.
  int overflow(int c) override { return traits_type::not_eof(c); }
};

std::ostream& discarded_lines() {
  // Declared before the stream that points at it, so it is built first and destroyed last.
  static DiscardBuffer buffer;
  static std::ostream stream(&buffer);
  return stream;
}

float live_ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Fills `lights` as a side result; they are moved out of the inputs only after the scene has been
// built from them.
render::SceneRenderer static_scene_renderer(PlayRun& run, const render::Gpu& gpu,
                                            std::optional<render::LightSet>& lights) {
  const std::string map_name = run.map->name;
  const render::ActorFilter filter = static_mesh_actor_filter(run.vm, map_name);
  render::StaticWorldInputs inputs =
      build_static_batches(run.vm, run.loader, map_name, !core::env_present(kLiveUnlitSwitch));
  render::LoaderSceneAssets scene_assets(run.loader);
  const render::Scene scene = render::build_scene_for_play(scene_assets, run.map, filter, inputs);
  lights = std::move(inputs.lights);
  return render::scene_renderer_new(gpu, scene);
}

}  // namespace

// Members initialise in declaration order, so the class must declare gpu_ and lights_ ahead of
// renderer_, whose initialiser reads the one and writes the other. The initialisers use *gpu_
// because the parameter has been moved from.
LiveFrames::LiveFrames(PlayRun& run, SharedGpu gpu, FrameCutWarnings& cuts)
    : run_(run),
      gpu_(std::move(gpu)),
      cuts_(cuts),
      renderer_(static_scene_renderer(run, *gpu_, lights_)),
      dynamic_(render::create_dynamic_pipelines(*gpu_)),
      overlay_(render::create_overlay_pipeline(*gpu_)),
      particle_pipelines_(render::create_particle_pipelines(*gpu_)) {}

std::vector<render::CommandBuffer> LiveFrames::record(uint32_t width, uint32_t height,
                                                      const render::TextureViewPtr& color,
                                                      const render::TextureViewPtr& depth) {
  script::Vm& vm = run_.vm;
  const render::Gpu& gpu = *gpu_;
  const auto started = std::chrono::steady_clock::now();
  const LiveDrawInputs draw_inputs{vm, run_.loader, gpu, dynamic_, caches_, lights_ ? &*lights_ : nullptr,
                                   run_.err};
  fill_live_draw_list(draw_inputs, actors_, draws_);
  const std::vector<render::DynamicDraw>& draws = draws_;
  times_.actors_ms = live_ms_since(started);

  // This span must not overlap the actors' one: LiveSession subtracts both from the whole call to
  // get its record figure, so 5 ms with 1 and 2 leaves 2.
  const auto overlay_started = std::chrono::steady_clock::now();
  // When no camera is chosen the last one stays. This comes before the particles and the
  // recording, which both use camera_.
  if (auto camera = choose_play_camera(vm, discarded_lines())) camera_ = *camera;
  std::vector<render::OverlayQuad> quads;
  if (!core::env_present(kLiveNoHudSwitch)) {
    quads = build_hud_quads(vm, run_.loader, overlay_cache_, width, height);
    cuts_.after_hud_pass(vm, run_.err);
  }
  // Outside the HUD switch, so flashes are built under QV7_NO_HUD too; they follow the HUD's quads
  // in the list.
  for (render::OverlayQuad& flash : build_flash_quads(vm, width, height)) quads.push_back(std::move(flash));
  const ParticleFrame particles = collect_frame_particles(vm, run_.loader, camera_);
  cuts_.after_particles(vm, run_.err);
  assets::Loader& loader = run_.loader;
  const render::TextureSource particle_source = [&loader](const render::TextureKey& key) {
    return load_alpha_texture_by_key(loader, key);
  };
  const std::optional<render::ParticleBuffer> particle_buffer =
      render::build_particle_vertices(particle_pipelines_, gpu, particles.quads, particle_source);
  // Stays empty when no particle buffer was built, and record_frame then gets no particle set.
  std::optional<render::ParticleSet> particle_set;
  if (particle_buffer) particle_set.emplace(render::ParticleSet{particle_pipelines_, *particle_buffer});
  times_.overlay_ms = live_ms_since(overlay_started);

  const auto record_started = std::chrono::steady_clock::now();
  // Bound as const, so texture lookups made through overlay_source can't add to the cache.
  const OverlayTextureCache& overlay_cache = overlay_cache_;
  const render::TextureSource overlay_source = [&overlay_cache, &loader](const render::TextureKey& key) {
    return resolve_overlay_texture(overlay_cache, loader, key);
  };
  std::vector<render::CommandBuffer> commands =
      render::record_frame(gpu,
                           {.dynamic = dynamic_,
                            .scene = renderer_,
                            .draws = draws,
                            .particles = particle_set,
                            .camera = camera_,
                            .overlay = overlay_,
                            .quads = quads,
                            .overlay_source = overlay_source},
                           color, depth, width, height);
  times_.record_ms = live_ms_since(record_started);
  return commands;
}

}  // namespace qv7::view
