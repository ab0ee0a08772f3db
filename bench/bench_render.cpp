// One 1280x720 offscreen frame of 10,000 textured, depth-tested triangles
// through the opaque scene pipeline, copied back and stripped to tight RGBA.
// Shaders are compiled by a warm-up frame first. The run with 0 triangles
// measures what every frame costs regardless of content: clear, copy, wait
// and the strip.
//
// BM_RenderFrame goes through render_and_read_back. BM_BareFrame is the
// reference it is measured against in the same run: the same draw through
// the GPU layer into a target, depth target and readback buffer the loop
// makes once, with nothing else per frame.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "render/gpu.h"
#include "render/readback.h"
#include "render/scene_vertex.h"

namespace qv7::render {
namespace {

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;
constexpr uint32_t kTriangles = 10000;
constexpr uint32_t kTextureSide = 64;
// Triangle legs in clip units: about 30 x 30 pixels each.
constexpr float kLegX = 60.0f / kWidth;
constexpr float kLegY = 60.0f / kHeight;

// A small deterministic generator so every run draws the same frame.
struct Lcg {
  uint32_t state = 12345;
  float next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
  }
};

// The GPU and the frame's resources, shared by both benchmarks.
struct FrameScene {
  Gpu gpu;
  BindGroupPtr textures;
  BindGroupPtr globals_group;
  BufferPtr vertex_buffer;
  BufferPtr index_buffer;

  // Records the frame's one pass with the first `triangles` triangles.
  std::vector<CommandBuffer> record(const TextureViewPtr& color, const TextureViewPtr& depth,
                                    uint32_t triangles) const {
    CommandEncoder encoder(gpu.device);
    RenderPass pass = encoder.begin_render_pass({.label = "scene",
                                                 .color = {color, Color{0, 0, 0, 1}},
                                                 .depth = DepthAttachment{depth, 1.0f}});
    pass.set_pipeline(gpu.scene_pipeline);
    pass.set_bind_group(0, globals_group);
    pass.set_bind_group(1, textures);
    pass.set_vertex_buffer(0, vertex_buffer);
    pass.set_index_buffer(index_buffer);
    pass.draw_indexed(0, triangles * 3);
    pass.end();
    std::vector<CommandBuffer> buffers;
    buffers.push_back(encoder.finish());
    return buffers;
  }
};

std::optional<FrameScene> make_frame_scene(benchmark::State& state) {
  auto opened = gpu_context_new();
  if (!opened.ok()) {
    state.SkipWithError(opened.error().c_str());
    return std::nullopt;
  }
  FrameScene scene;
  scene.gpu = std::move(opened).value();
  const Gpu& gpu = scene.gpu;

  std::vector<uint8_t> texels(size_t{4} * kTextureSide * kTextureSide);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(i * 37 % 251);
  for (size_t i = 3; i < texels.size(); i += 4) texels[i] = 255;
  const uint8_t white[] = {255, 255, 255, 255};
  scene.textures = surface_bind_group(gpu, create_texture_rgba(gpu, kTextureSide, kTextureSide, texels),
                                      create_lightmap_texture(gpu.device, 1, 1, white));

  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  BufferPtr globals =
      create_buffer_init(gpu.device, "globals", buffer_usage::kUniform, as_bytes_of(identity));
  scene.globals_group =
      create_bind_group(gpu.device, gpu.globals_layout, {{0, BufferBinding{.buffer = globals}}});

  Lcg random;
  std::vector<SceneVertex> vertices;
  std::vector<uint32_t> indices;
  for (uint32_t t = 0; t < kTriangles; ++t) {
    const float x = random.next() * 2.0f - 1.0f;
    const float y = random.next() * 2.0f - 1.0f;
    const float z = random.next();
    const float light = 0.1f + random.next() * 0.15f;
    const uint32_t first = static_cast<uint32_t>(vertices.size());
    vertices.push_back({{x, y, z}, {0, 0}, {0, 0}, {light, light, light}});
    vertices.push_back({{x + kLegX, y, z}, {1, 0}, {1, 0}, {light, light, light}});
    vertices.push_back({{x, y + kLegY, z}, {0, 1}, {0, 1}, {light, light, light}});
    indices.insert(indices.end(), {first, first + 1, first + 2});
  }
  scene.vertex_buffer =
      create_buffer_init(gpu.device, "vertices", buffer_usage::kVertex, as_bytes_of(vertices));
  scene.index_buffer =
      create_buffer_init(gpu.device, "indices", buffer_usage::kIndex, as_bytes_of(indices));
  return scene;
}

void BM_RenderFrame(benchmark::State& state) {
  std::optional<FrameScene> scene = make_frame_scene(state);
  if (!scene) return;
  const auto triangles = static_cast<uint32_t>(state.range(0));
  auto record = [&](const TextureViewPtr& color, const TextureViewPtr& depth) {
    return scene->record(color, depth, triangles);
  };
  benchmark::DoNotOptimize(render_and_read_back(scene->gpu, kWidth, kHeight, record).data());
  for (auto _ : state) {
    std::vector<uint8_t> pixels = render_and_read_back(scene->gpu, kWidth, kHeight, record);
    benchmark::DoNotOptimize(pixels.data());
  }
}

void BM_BareFrame(benchmark::State& state) {
  std::optional<FrameScene> scene = make_frame_scene(state);
  if (!scene) return;
  const Gpu& gpu = scene->gpu;
  const auto triangles = static_cast<uint32_t>(state.range(0));
  TexturePtr target = create_texture(
      gpu.device, {.label = "target",
                   .width = kWidth,
                   .height = kHeight,
                   .format = gpu.color_format,
                   .usage = texture_usage::kRenderAttachment | texture_usage::kCopySrc});
  TextureViewPtr target_view = create_view(target);
  TextureViewPtr depth_view = create_depth_texture(gpu, kWidth, kHeight);
  const uint32_t padded_row = padded_row_bytes(kWidth);
  BufferPtr readback =
      create_buffer(gpu.device, {.label = "readback",
                                 .size = uint64_t{padded_row} * kHeight,
                                 .usage = buffer_usage::kMapRead | buffer_usage::kCopyDst});
  auto frame = [&] {
    std::vector<CommandBuffer> commands = scene->record(target_view, depth_view, triangles);
    CommandEncoder encoder(gpu.device);
    encoder.copy_texture_to_buffer(target, readback, padded_row);
    commands.push_back(encoder.finish());
    gpu.queue.submit(std::move(commands));
    wait_idle(gpu.device);
    return strip_row_padding(mapped_bytes(readback), kWidth, kHeight, padded_row);
  };
  benchmark::DoNotOptimize(frame().data());
  for (auto _ : state) {
    std::vector<uint8_t> pixels = frame();
    benchmark::DoNotOptimize(pixels.data());
  }
}

BENCHMARK(BM_RenderFrame)->Arg(0)->Arg(kTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareFrame)->Arg(0)->Arg(kTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qv7::render
