/*
 * Opens one GPU for the whole process and gives the render tests small helpers for buffers, passes
 * and pixels. The first call to the shared GPU sets up the environment and opens the device with a
 * callback that appends validation messages to one list. The begin and end steps around each test
 * clear that list and turn what is left in it into failures. The drawing helper wraps a caller's
 * draw commands in a cleared pass and hands back the image, which the pixel helpers then index and
 * compare.
 */
#include "gpu_fixture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "render/readback.h"

#ifndef QV7_BINARY_DIR
// Without a build definition the cache path is relative to the working directory:
// "./mesa-shader-cache".
#define QV7_BINARY_DIR "."
#endif

// Mesa and LLVM keep a few process-lifetime allocations that the leak
// checker would report after every test; so does the D-Bus connection that
// SDL's video opens for the live window's tests and never closes.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libvulkan_lvp\nleak:libLLVM\nleak:libVkLayer_khronos_validation\nleak:libdbus-1\n";
}

namespace qv7::render::gpu_test {

void prepare_gpu_environment() {
  setenv("MESA_SHADER_CACHE_DIR", QV7_BINARY_DIR "/mesa-shader-cache", 1);
}

std::vector<std::string>& validation_messages() {
  static std::vector<std::string> messages;
  return messages;
}

Gpu& shared_gpu() {
  static Gpu* gpu = [] {
    prepare_gpu_environment();
    const char* switch_value = std::getenv("QV7_GPU_VALIDATION");
    DeviceOptions options;
    // Validation is on when the variable is unset or holds anything but exactly "0".
    options.validation = switch_value == nullptr || std::string_view(switch_value) != "0";
    options.on_validation_message = [](std::string_view message) { validation_messages().emplace_back(message); };
    auto opened = gpu_context_new(options);
    if (!opened.ok()) {
      ADD_FAILURE() << opened.error();
      // There is no Gpu to return a reference to, so the process ends here rather than in each
      // later test.
      std::abort();
    }
    // Never destroyed: the driver and layer libraries must stay loaded for
    // the leak checker to attribute their process-lifetime allocations.
    return new Gpu(std::move(opened).value());
  }();
  return *gpu;
}

void begin_validated_test() {
  // Opening comes before the clear, so messages raised while the device is created are not charged
  // to the first test.
  shared_gpu();
  validation_messages().clear();
}

void end_validated_test() {
  // Waiting before the loop lets messages raised during the wait count against this test.
  wait_idle(shared_gpu().device);
  for (const std::string& message : validation_messages()) {
    ADD_FAILURE() << "validation: " << message;
  }
  validation_messages().clear();
}

void GpuTest::SetUp() { begin_validated_test(); }

void GpuTest::TearDown() { end_validated_test(); }

Mat4 identity_matrix() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

Mat4 translation_matrix(float x, float y, float z) {
  Mat4 m = identity_matrix();
  // Columns are stored one after another, so 12 to 14 are the top of the fourth column, which
  // shifts a point with w = 1.
  m[12] = x;
  m[13] = y;
  m[14] = z;
  return m;
}

std::span<const std::byte> bytes_of(const void* data, size_t size) {
  return {static_cast<const std::byte*>(data), size};
}

BindGroupPtr globals_group(const Gpu& gpu, const Mat4& view_proj) {
  BufferPtr buffer = create_buffer_init(gpu.device, "globals", buffer_usage::kUniform,
                                        bytes_of(view_proj.data(), sizeof(view_proj)));
  return create_bind_group(gpu.device, gpu.globals_layout,
                           {{.binding = 0, .resource = BufferBinding{.buffer = buffer}}});
}

std::vector<SceneVertex> scene_quad(Rect clip, float z, Rect uv, std::array<float, 3> color) {
  auto corner = [&](float x, float y, float u, float v) {
    return SceneVertex{{x, y, z}, {u, v}, {u, v}, {color[0], color[1], color[2]}};
  };
  SceneVertex c0 = corner(clip.x0, clip.y0, uv.x0, uv.y0);
  SceneVertex c1 = corner(clip.x1, clip.y0, uv.x1, uv.y0);
  SceneVertex c2 = corner(clip.x1, clip.y1, uv.x1, uv.y1);
  SceneVertex c3 = corner(clip.x0, clip.y1, uv.x0, uv.y1);
  // Both triangles share the diagonal c0 to c2. Element 5 is c3, the only place it appears, and
  // the indexed test picks it from there.
  return {c0, c1, c2, c0, c2, c3};
}

BufferPtr vertex_buffer(const Gpu& gpu, const std::vector<SceneVertex>& vertices) {
  return create_buffer_init(gpu.device, "vertices", buffer_usage::kVertex, bytes_of(vertices));
}

std::vector<uint8_t> render_pass(const Gpu& gpu, uint32_t width, uint32_t height, Color clear,
                                 const std::function<void(RenderPass&)>& draw) {
  return render_and_read_back(
      gpu, width, height, [&](const TextureViewPtr& color, const TextureViewPtr& depth) {
        CommandEncoder encoder(gpu.device);
        RenderPass pass = encoder.begin_render_pass(
            {.label = "test", .color = {color, clear}, .depth = DepthAttachment{depth, 1.0f}});
        draw(pass);
        pass.end();
        std::vector<CommandBuffer> buffers;
        buffers.push_back(encoder.finish());
        return buffers;
      });
}

double srgb_to_linear(uint8_t byte) {
  double c = byte / 255.0;
  // Byte 10 is 0.0392 and takes the straight segment, giving about 0.00304; byte 11 is 0.0431 and
  // takes the power curve.
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

uint8_t linear_to_srgb(double linear) {
  linear = std::clamp(linear, 0.0, 1.0);
  double c = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
  // Linear 0.5 encodes to about 0.7354, times 255 is 187.5, which rounds to 188.
  return static_cast<uint8_t>(std::lround(c * 255.0));
}

std::array<uint8_t, 4> pixel_at(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t x,
                                uint32_t y) {
  // Pixel (2, 1) of a 5-wide image starts at byte (5 + 2) * 4 = 28. x must stay below width, or
  // the index lands in the next row.
  size_t at = (size_t{y} * width + x) * 4;
  return {rgba.at(at), rgba.at(at + 1), rgba.at(at + 2), rgba.at(at + 3)};
}

::testing::AssertionResult pixel_near(const std::array<uint8_t, 4>& actual,
                                      const std::array<uint8_t, 4>& expected, int tolerance) {
  for (int i = 0; i < 4; ++i) {
    if (std::abs(int{actual[i]} - int{expected[i]}) > tolerance) {
      // The channels are widened to int because a stream prints a uint8_t as a character.
      return ::testing::AssertionFailure()
             << "pixel (" << int{actual[0]} << ", " << int{actual[1]} << ", " << int{actual[2]}
             << ", " << int{actual[3]} << ") expected (" << int{expected[0]} << ", "
             << int{expected[1]} << ", " << int{expected[2]} << ", " << int{expected[3]}
             << ") within " << tolerance;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace qv7::render::gpu_test
