#pragma once
// A GPU shared by the render tests of one process, opened with the Khronos
// validation layer (synchronisation checks included). Every test fails on
// any message the layer reports. QV7_GPU_VALIDATION=0 runs without it.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "render/gpu.h"
#include "render/scene_vertex.h"

namespace qv7::render::gpu_test {

// Points Mesa's shader cache into the build tree; call before the first
// instance is created.
void prepare_gpu_environment();

Gpu& shared_gpu();
std::vector<std::string>& validation_messages();

// What GpuTest does around each test, for fixtures with another base: the
// first opens the shared GPU and drops earlier messages; the second waits
// for the GPU to finish and fails the test on every message reported.
void begin_validated_test();
void end_validated_test();

class GpuTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  Gpu& gpu() { return shared_gpu(); }
};

using Mat4 = std::array<float, 16>;  // column by column
Mat4 identity_matrix();
Mat4 translation_matrix(float x, float y, float z);

std::span<const std::byte> bytes_of(const void* data, size_t size);
template <class T>
std::span<const std::byte> bytes_of(const std::vector<T>& values) {
  return bytes_of(values.data(), values.size() * sizeof(T));
}

// A uniform buffer holding the matrix, bound with the "globals" layout.
BindGroupPtr globals_group(const Gpu& gpu, const Mat4& view_proj);

struct Rect {
  float x0, y0, x1, y1;
};

// Two triangles covering `clip` (clip-space x and y, y up) at depth z; the
// corner at (x0, y0) gets (uv.x0, uv.y0).
std::vector<SceneVertex> scene_quad(Rect clip, float z, Rect uv, std::array<float, 3> color);
BufferPtr vertex_buffer(const Gpu& gpu, const std::vector<SceneVertex>& vertices);

// The clip rectangle of the whole target with texture coordinates mapping
// the texture's top row to the target's top row.
inline constexpr Rect kFullClip{-1.0f, 1.0f, 1.0f, -1.0f};
inline constexpr Rect kFullUv{0.0f, 0.0f, 1.0f, 1.0f};

// Renders one pass into a width x height target, colour cleared to `clear`
// and depth to 1.0, and returns the tight RGBA rows.
std::vector<uint8_t> render_pass(const Gpu& gpu, uint32_t width, uint32_t height, Color clear,
                                 const std::function<void(RenderPass&)>& draw);

// sRGB transfer functions as the GPU applies them to 8-bit targets.
double srgb_to_linear(uint8_t byte);
uint8_t linear_to_srgb(double linear);

std::array<uint8_t, 4> pixel_at(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t x,
                                uint32_t y);

// Every channel within `tolerance` of the expected bytes.
::testing::AssertionResult pixel_near(const std::array<uint8_t, 4>& actual,
                                      const std::array<uint8_t, 4>& expected, int tolerance = 1);

}  // namespace qv7::render::gpu_test
