// One 1280x720 offscreen frame of 10,000 textured, depth-tested triangles
// through the opaque scene pipeline, copied back and stripped to tight RGBA.
// Shaders are compiled by a warm-up frame first. The run with 0 triangles
// measures what every frame costs regardless of content: fresh targets,
// clear, copy, wait and the strip.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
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

std::span<const std::byte> as_bytes_of(const auto& values) {
  return std::as_bytes(std::span(values));
}

void BM_RenderFrame(benchmark::State& state) {
  auto opened = gpu_context_new();
  if (!opened.ok()) {
    state.SkipWithError(opened.error().c_str());
    return;
  }
  Gpu gpu = std::move(opened).value();

  std::vector<uint8_t> texels(size_t{4} * kTextureSide * kTextureSide);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(i * 37 % 251);
  for (size_t i = 3; i < texels.size(); i += 4) texels[i] = 255;
  const uint8_t white[] = {255, 255, 255, 255};
  BindGroupPtr textures =
      create_bind_group(gpu.device, gpu.texture_layout,
                        {{0, create_texture_rgba(gpu, kTextureSide, kTextureSide, texels)},
                         {1, gpu.texture_sampler},
                         {2, create_lightmap_texture(gpu.device, 1, 1, white)},
                         {3, gpu.lightmap_sampler}});

  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  BufferPtr globals =
      create_buffer_init(gpu.device, "globals", buffer_usage::kUniform, as_bytes_of(identity));
  BindGroupPtr globals_group =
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
  BufferPtr vertex_buffer =
      create_buffer_init(gpu.device, "vertices", buffer_usage::kVertex, as_bytes_of(vertices));
  BufferPtr index_buffer =
      create_buffer_init(gpu.device, "indices", buffer_usage::kIndex, as_bytes_of(indices));

  auto record = [&](const TextureViewPtr& color, const TextureViewPtr& depth) {
    CommandEncoder encoder(gpu.device);
    RenderPass pass = encoder.begin_render_pass({.label = "scene",
                                                 .color = {color, Color{0, 0, 0, 1}},
                                                 .depth = DepthAttachment{depth, 1.0f}});
    pass.set_pipeline(gpu.scene_pipeline);
    pass.set_bind_group(0, globals_group);
    pass.set_bind_group(1, textures);
    pass.set_vertex_buffer(0, vertex_buffer);
    pass.set_index_buffer(index_buffer);
    pass.draw_indexed(0, static_cast<uint32_t>(state.range(0)) * 3);
    pass.end();
    std::vector<CommandBuffer> buffers;
    buffers.push_back(encoder.finish());
    return buffers;
  };

  benchmark::DoNotOptimize(render_and_read_back(gpu, kWidth, kHeight, record).data());
  for (auto _ : state) {
    std::vector<uint8_t> pixels = render_and_read_back(gpu, kWidth, kHeight, record);
    benchmark::DoNotOptimize(pixels.data());
  }
}

BENCHMARK(BM_RenderFrame)->Arg(0)->Arg(kTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qv7::render
