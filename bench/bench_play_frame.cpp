// A whole play frame of the demo level at 1280x720 through
// render_readback_frame's steps: the lit static scene with its water, 200
// live meshes (150 crates sharing one mesh, 50 skeletal meshes of their own
// re-posed every frame), 5,000 particle quads over 10 textures and 2,000
// overlay quads. A warm-up frame first uploads every texture and makes
// every pipeline; the loop then checks that no later frame makes a texture
// or bind group (render targets are textures), and reports its three steps
// apart: recording (re-posing, particle vertices and both command buffers),
// submit and wait, and the readback of the pixels.
//
// LP_NUM_THREADS (lavapipe's rasteriser threads) is pinned to 4 unless it is
// set already, so runs on machines of other sizes compare; run bench_render
// with the same value for its static frame and bare loop.
//
// BM_UploadMesh and BM_PoseSectionVertices time one 10,000-vertex mesh; the
// uploads are flushed to the GPU outside the timing.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets/loader.h"
#include "assets/materials.h"
#include "core/text.h"
#include "demo_game_folder.h"
#include "package/set.h"
#include "render/frame.h"
#include "render/loader_scene_assets.h"
#include "render/play_scene.h"
#include "render/readback.h"
#include "support/demo_game_parts.h"

namespace qv7::render {
namespace {
namespace play_frame_bench {

// make_play_frame opens the GPU and the demo game, builds the renderers and fills the lists of
// draws, particles and overlay quads; all of it lives in one PlayFrame. PlayFrame::record turns
// that state into command buffers, and BM_PlayFrame submits them, waits and reads the pixels back,
// with a clock around each step. The first frame must run before the activity counts are taken, or
// its uploads would be held against the later frames. The two mesh benchmarks need only a GPU and
// the grid, wave and noise helpers.
constexpr uint32_t kFrameWidth = 1280;
constexpr uint32_t kFrameHeight = 720;
constexpr size_t kCrateDraws = 150;
constexpr size_t kSkeletalDraws = 50;
constexpr size_t kSkeletalGrid = 24;  // 24 x 24 vertices a mesh
constexpr size_t kParticleQuads = 5000;
constexpr size_t kParticleTextures = 10;
// 5,000 quads in runs of 50 make 100 runs, so each of the 10 textures comes back ten times rather
// than being drawn in one go.
constexpr size_t kParticleRun = 50;  // quads a run of one texture
constexpr size_t kOverlayQuads = 2000;
constexpr uint32_t kParticleTextureSide = 16;
constexpr const char* kRasteriserThreads = "4";

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::optional<Gpu> open_gpu(benchmark::State& state) {
  // The final 0 keeps a value already in the environment. The variable is set before the context
  // is made, so that the driver can find it when it starts.
  setenv("LP_NUM_THREADS", kRasteriserThreads, 0);
  auto opened = gpu_context_new();
  if (!opened.ok()) {
    state.SkipWithError(opened.error().c_str());
    return std::nullopt;
  }
  return std::move(opened).value();
}

// A grid of side x side vertices in the y-z plane, `spacing` apart, every
// vertex its own point: a skeletal section as the posing sees it.
MeshGeometry skeletal_grid(size_t side, float spacing) {
  // The side must be at least 2: the texture coordinates divide by side - 1, which is zero for a
  // side of 1.
  MeshSection section;
  for (size_t j = 0; j < side; ++j) {
    for (size_t k = 0; k < side; ++k) {
      section.vertices.push_back({{0, static_cast<float>(k) * spacing, static_cast<float>(j) * spacing},
                                  {static_cast<float>(k) / static_cast<float>(side - 1),
                                   static_cast<float>(j) / static_cast<float>(side - 1)},
                                  {0, 0},
                                  {0.5f, 0.5f, 0.5f}});
      // The point index equals the vertex's own index, so a list with one point per vertex in
      // vertex order, as wave returns, fits this section.
      section.point_indices.push_back(static_cast<uint32_t>(j * side + k));
    }
  }
  for (size_t j = 0; j + 1 < side; ++j) {
    for (size_t k = 0; k + 1 < side; ++k) {
      // Each cell becomes two triangles that share the diagonal from a to b + 1. With side 24 the
      // first cell has a = 0 and b = 24, giving 0, 1, 25 and 0, 25, 24.
      const auto a = static_cast<uint32_t>(j * side + k), b = static_cast<uint32_t>((j + 1) * side + k);
      section.indices.insert(section.indices.end(), {a, a + 1, b + 1, a, b + 1, b});
    }
  }
  MeshGeometry geometry;
  geometry.sections.push_back(std::move(section));
  return geometry;
}

// The grid's points waved along x by the frame number.
std::vector<core::Vec3> wave(const MeshGeometry& geometry, size_t frame) {
  // Points come out in the order of the vertices of section 0, the only section skeletal_grid
  // makes. Just x changes, within 4 units either way, so y and z keep the grid's spacing.
  std::vector<core::Vec3> points;
  for (const SceneVertex& v : geometry.sections[0].vertices) {
    // The phase moves 0.1 radian a frame, so consecutive frames get different points and a full
    // wave takes about 63 frames.
    const float phase = static_cast<float>(frame) * 0.1f + v.position[1] * 0.05f;
    points.push_back({4.0f * std::sin(phase), v.position[1], v.position[2]});
  }
  return points;
}

SharedTextureImage noise_image(uint32_t side, uint32_t seed) {
  auto image = std::make_shared<TextureImage>();
  image->width = image->height = side;
  for (uint32_t i = 0; i < side * side; ++i) {
    // The unsigned arithmetic wraps at 32 bits and the top byte is kept, so the same side and seed
    // give the same image every time. Pixel 1 with seed 0 gives 158, hence the colour 158, 97,
    // 128, 200.
    const auto v = static_cast<uint8_t>((i * 2654435761u + seed * 97u) >> 24);
    image->rgba.insert(image->rgba.end(), {v, static_cast<uint8_t>(255 - v), 128, 200});
  }
  return image;
}

// The demo level and everything a frame draws.
struct PlayFrame {
  // Members are destroyed in reverse order, so the GPU declared first outlives the pipelines,
  // renderer and meshes made from it. The package set likewise stands before the loader built on
  // it.
  Gpu gpu;
  std::unique_ptr<package::PackageSet> set;
  std::unique_ptr<assets::Loader> loader;
  std::unique_ptr<DynamicPipelines> dynamic;
  std::unique_ptr<ParticlePipelines> particle_pipelines;
  std::unique_ptr<OverlayPipeline> overlay;
  std::unique_ptr<SceneRenderer> scene;
  MeshGeometry skeletal;
  std::vector<std::shared_ptr<const GpuMesh>> skeletal_meshes;
  std::vector<DynamicDraw> draws;
  std::vector<ParticleQuad> particles;
  std::vector<OverlayQuad> quads;
  TextureSource source;
  Camera camera;

  // One frame's command buffers; re-poses the skeletal meshes first.
  std::vector<CommandBuffer> record(const RenderTargets& targets, size_t frame) {
    // All skeletal meshes take the same points, but each is written separately, so the cost is
    // that of 50 independent poses.
    const std::vector<core::Vec3> posed = wave(skeletal, frame);
    for (const auto& mesh : skeletal_meshes) pose_section_vertices(gpu, *mesh, skeletal, posed);
    // The vertex buffer is a local that must live until record_frame below has returned, since the
    // inputs are built from it.
    const auto buffer = build_particle_vertices(*particle_pipelines, gpu, particles, source);
    const FrameInputs inputs{.dynamic = *dynamic,
                             .scene = *scene,
                             .draws = draws,
                             .particles = ParticleSet{*particle_pipelines, *buffer},
                             .camera = camera,
                             .overlay = *overlay,
                             .quads = quads,
                             .overlay_source = source};
    return record_frame(gpu, inputs, targets.color_view, targets.depth_view, kFrameWidth, kFrameHeight);
  }
};

// On failure this marks the benchmark as skipped and returns null, so a caller only has to test
// the pointer and return.
std::unique_ptr<PlayFrame> make_play_frame(benchmark::State& state) {
  std::optional<Gpu> gpu = open_gpu(state);
  if (!gpu) return nullptr;
  auto f = std::make_unique<PlayFrame>();
  // The GPU moves into its final place before anything is created from it, so everything below is
  // made with f->gpu.
  f->gpu = std::move(*gpu);
  auto opened = package::package_set_open(bench::demo_game_folder(), std::string_view("int"));
  if (!opened.ok()) {
    state.SkipWithError("the demo game does not open");
    return nullptr;
  }
  // The set lives on the heap because the loader is constructed from a reference to it, and its
  // address must not change afterwards.
  f->set = std::make_unique<package::PackageSet>(std::move(*opened));
  f->loader = std::make_unique<assets::Loader>(*f->set);
  auto map = package::package_set_load(*f->set, testing::kDemoMapPackage);
  auto meshes = package::package_set_load(*f->set, testing::kDemoMeshPackage);
  if (!map.ok() || !meshes.ok()) {
    state.SkipWithError("the demo packages do not load");
    return nullptr;
  }
  LoaderSceneAssets assets(*f->loader);

  // Lit by its three lights, white, over the whole room.
  StaticWorldInputs inputs;
  LightSet lights;
  lights.mean_ambient = {0.1f, 0.1f, 0.12f};
  for (size_t i = 0; i < (*map)->exports.size(); ++i) {
    if (core::ascii_iequals(package::export_class_name(**map, i), "Light")) {
      // Lights are keyed by export index. Each one gets the same position, colour and radius here,
      // whatever its own properties in the map say.
      lights.actor_lights[i] = {.location = {0, 0, 300}, .color = {1, 1, 1}, .radius = 2000};
    }
  }
  inputs.lights = lights;
  const Scene scene = build_scene_for_play(assets, *map, ActorFilter{}, inputs);
  f->scene = std::make_unique<SceneRenderer>(scene_renderer_new(f->gpu, scene));
  f->dynamic = std::make_unique<DynamicPipelines>(create_dynamic_pipelines(f->gpu));
  f->particle_pipelines = std::make_unique<ParticlePipelines>(create_particle_pipelines(f->gpu));
  f->overlay = std::make_unique<OverlayPipeline>(create_overlay_pipeline(f->gpu));

  // Package textures through the loader; the particles' own, made here.
  PlayFrame* frame = f.get();
  // The lambda keeps a plain pointer to the PlayFrame, which works because the object stays at one
  // heap address while the unique_ptr is handed to the caller.
  f->source = [frame](const TextureKey& key) -> SharedTextureImage {
    // "particles" is a marker and not a package, so it is tested before any package lookup; the
    // export number serves as the seed. For real packages, a failed load gives a null image.
    if (key.package == "particles") return noise_image(kParticleTextureSide, static_cast<uint32_t>(key.export_));
    auto pkg = package::package_set_load(*frame->set, key.package);
    return pkg.ok() ? assets::texture_rgba(*frame->loader, *pkg, key.export_) : nullptr;
  };

  // A missing export leaves crate empty, so the check below covers both a mesh that is not found
  // and one without geometry.
  const auto crate_index = package::find_export_by_path(**meshes, std::string(testing::demo::kCrateMesh));
  const auto crate = crate_index ? build_mesh_geometry_plain(assets, *meshes, static_cast<uint32_t>(*crate_index), {})
                                 : std::nullopt;
  if (!crate) {
    state.SkipWithError("the crate gives no geometry");
    return nullptr;
  }
  // The crate is uploaded once, and every crate draw shares ownership of that mesh.
  const auto crate_mesh = std::make_shared<const GpuMesh>(upload_mesh(*f->dynamic, f->gpu, *crate, f->source));
  for (size_t i = 0; i < kCrateDraws; ++i) {
    DynamicDraw draw{.mesh = crate_mesh};
    // Crates fill 10 rows of 15, with heights cycling through three levels. The last one, i = 149,
    // lands at x 370, y 320, z 140.
    draw.model[3] = {-400.0f + static_cast<float>(i % 15) * 55.0f, -400.0f + static_cast<float>(i / 15) * 80.0f,
                     static_cast<float>(i % 3) * 70.0f, 1};
    f->draws.push_back(draw);
  }
  f->skeletal = skeletal_grid(kSkeletalGrid, 4.0f);
  for (size_t i = 0; i < kSkeletalDraws; ++i) {
    // Each draw needs an upload of its own here, because record rewrites the vertices of every
    // mesh in skeletal_meshes. The same pointer goes into that list and into the draw, so the
    // posed mesh is the one drawn.
    auto mesh = std::make_shared<const GpuMesh>(upload_mesh(*f->dynamic, f->gpu, f->skeletal, f->source));
    f->skeletal_meshes.push_back(mesh);
    DynamicDraw draw{.mesh = mesh};
    draw.model[3] = {-200.0f + static_cast<float>(i % 10) * 60.0f, 300.0f, 40.0f + static_cast<float>(i / 10) * 60.0f, 1};
    f->draws.push_back(draw);
  }

  for (size_t i = 0; i < kParticleQuads; ++i) {
    // The quads form a sheet 100 wide and 50 high at seven depths in y. The last, i = 4999, sits
    // at x 294, z 305.
    const float x = -300.0f + static_cast<float>(i % 100) * 6.0f, z = 60.0f + static_cast<float>(i / 100) * 5.0f;
    const float y = -100.0f + static_cast<float>(i % 7) * 20.0f;
    // The texture changes every 50 quads and the style every 1,000, so the styles run 0, 1, 2, 0,
    // 1 over the whole list.
    f->particles.push_back({.texture = TextureKey{"particles", (i / kParticleRun) % kParticleTextures},
                            .corners = {{{x, y - 6, z + 6}, {x, y + 6, z + 6}, {x, y + 6, z - 6}, {x, y - 6, z - 6}}},
                            .uv = {0, 0, 1, 1},
                            .colour = {1, 0.8f, 0.6f, 0.7f},
                            .style = static_cast<uint8_t>(i / 1000 % 3)});
  }
  // Glyph-sized quads of one "font page", a few icons of another texture.
  for (size_t i = 0; i < kOverlayQuads; ++i) {
    // The last quad of each row of 100 is an icon, 20 in all. It changes both texture and blend,
    // which interrupts the run of glyph quads once a row.
    const bool icon = i % 100 == 99;
    f->quads.push_back({.texture = TextureKey{"particles", icon ? 1u : 0u},
                        .x = static_cast<float>(i % 100) * 12.0f,
                        .y = static_cast<float>(i / 100) * 16.0f,
                        .w = 10,
                        .h = 14,
                        .uv = {0, 0, 0.5f, 0.5f},
                        .colour = {1, 1, 1, 0.9f},
                        .blend = static_cast<uint8_t>(icon ? 1 : 0)});
  }
  f->camera = {.x = testing::demo::kStartLocation[0],
               .y = testing::demo::kStartLocation[1],
               .z = testing::demo::kStartLocation[2] + 40,
               .pitch = -900,
               .yaw = 6600,
               .fov = 90};
  return f;
}

void BM_PlayFrame(benchmark::State& state) {
  std::unique_ptr<PlayFrame> f = make_play_frame(state);
  if (!f) return;
  const Gpu& gpu = f->gpu;
  size_t frame = 0;
  // Null pointers leave a step's time out of the sums, which is how the warm-up frame runs the
  // same code without being counted.
  auto one_frame = [&](double* record_s, double* submit_s, double* readback_s) {
    // The targets are obtained before the first clock starts, so that cost is in the benchmark's
    // total but in none of the three steps. They stay held until the pixels have been read.
    RenderTargetsInUse in_use = use_render_targets(gpu, kFrameWidth, kFrameHeight);
    auto start = std::chrono::steady_clock::now();
    std::vector<CommandBuffer> commands = f->record(in_use.targets, frame++);
    if (record_s) *record_s += seconds_since(start);
    start = std::chrono::steady_clock::now();
    submit_with_readback_copy(gpu, in_use.targets, std::move(commands));
    // Submitting only queues the work. Without this wait the submit time would miss the rendering,
    // and the readback step would absorb it.
    wait_idle(gpu.device);
    if (submit_s) *submit_s += seconds_since(start);
    start = std::chrono::steady_clock::now();
    std::vector<uint8_t> pixels = read_back_pixels(gpu, in_use.targets);
    benchmark::DoNotOptimize(pixels.data());
    if (readback_s) *readback_s += seconds_since(start);
  };
  one_frame(nullptr, nullptr, nullptr);  // uploads, pipelines, targets
  // Taken after the warm-up, so the comparison below sees only what the timed frames created.
  const GpuActivity before = device_activity(gpu.device);
  double record_s = 0, submit_s = 0, readback_s = 0;
  for (auto _ : state) one_frame(&record_s, &submit_s, &readback_s);
  const GpuActivity after = device_activity(gpu.device);
  if (after.textures != before.textures || after.bind_groups != before.bind_groups) {
    state.SkipWithError("a frame after the first made textures or bind groups");
    return;
  }
  const double frames = static_cast<double>(state.iterations());
  // The sums are in seconds over all frames: 1.2 s over 100 frames is reported as 12 ms.
  state.counters["record_ms"] = record_s * 1e3 / frames;
  state.counters["submit_wait_ms"] = submit_s * 1e3 / frames;
  state.counters["readback_ms"] = readback_s * 1e3 / frames;
  // open_gpu has already put the variable in the environment, so getenv has a value to return; the
  // label shows the one in force.
  state.SetLabel(std::string("LP_NUM_THREADS=") + std::getenv("LP_NUM_THREADS"));
}

constexpr size_t kMeshSide = 100;  // 10,000 vertices

void BM_UploadMesh(benchmark::State& state) {
  std::optional<Gpu> gpu = open_gpu(state);
  if (!gpu) return;
  DynamicPipelines dynamic = create_dynamic_pipelines(*gpu);
  MeshGeometry geometry = skeletal_grid(kMeshSide, 2.0f);
  // The grid itself names no texture, so one is set here to give the mesh a texture from the
  // source.
  geometry.sections[0].texture = TextureKey{"particles", 0};
  const TextureSource source = [](const TextureKey&) { return noise_image(kParticleTextureSide, 0); };
  for (auto _ : state) {
    GpuMesh mesh = upload_mesh(dynamic, *gpu, geometry, source);
    benchmark::DoNotOptimize(mesh.sections.data());
    state.PauseTiming();
    // Draining the queue each time keeps uploads from piling up across iterations. The mesh goes
    // out of scope only after timing resumes, so releasing it is measured.
    wait_idle(gpu->device);
    state.ResumeTiming();
  }
}

void BM_PoseSectionVertices(benchmark::State& state) {
  std::optional<Gpu> gpu = open_gpu(state);
  if (!gpu) return;
  DynamicPipelines dynamic = create_dynamic_pipelines(*gpu);
  const MeshGeometry geometry = skeletal_grid(kMeshSide, 2.0f);
  // This grid has no texture set, so an empty source is passed.
  const GpuMesh mesh = upload_mesh(dynamic, *gpu, geometry, TextureSource{});
  const std::vector<core::Vec3> posed = wave(geometry, 1);
  // The initial upload is finished before the loop, so it cannot spill into the first timed pose.
  wait_idle(gpu->device);
  for (auto _ : state) {
    pose_section_vertices(*gpu, mesh, geometry, posed);
    state.PauseTiming();
    wait_idle(gpu->device);
    state.ResumeTiming();
  }
}

// Wall time is used because much of a frame is spent waiting while other threads or the GPU work,
// which the CPU time of this thread would not show.
BENCHMARK(BM_PlayFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_UploadMesh)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PoseSectionVertices)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace play_frame_bench
}  // namespace
}  // namespace qv7::render
