#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gpu_fixture.h"
#include "render/gpu.h"
#include "render/gpu_internals.h"
#include "render/readback.h"

namespace qv7::render::gpu_test {
namespace {

using ContextTest = GpuTest;

TEST_F(ContextTest, DescriptionIsAdapterNameAndBackend) {
  const std::string expected = gpu().device->adapter().name + " (Vulkan)";
  EXPECT_EQ(gpu().description, expected);
  EXPECT_FALSE(gpu().device->adapter().name.empty());
}

// The fixture's failure on validation messages is only as good as the
// messenger behind it: a sampler asking for anisotropy the device was not
// opened with must be reported.
TEST_F(ContextTest, ValidationMessagesReachTheTests) {
  const char* switch_value = std::getenv("QV7_GPU_VALIDATION");
  if (switch_value != nullptr && std::string(switch_value) == "0") GTEST_SKIP();
  VkSamplerCreateInfo info{.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO,
                           .anisotropyEnable = VK_TRUE,
                           .maxAnisotropy = 4.0f};
  VkSampler sampler = VK_NULL_HANDLE;
  if (vkCreateSampler(gpu().device->handle(), &info, nullptr, &sampler) == VK_SUCCESS) {
    vkDestroySampler(gpu().device->handle(), sampler, nullptr);
  }
  EXPECT_FALSE(validation_messages().empty());
  validation_messages().clear();

  // Synchronisation checks are on: two copies into one buffer without a
  // barrier between them are a write-after-write hazard.
  BufferPtr source = create_buffer(
      gpu().device, {.label = "source", .size = 256, .usage = buffer_usage::kCopySrc});
  BufferPtr target = create_buffer(
      gpu().device, {.label = "target", .size = 256, .usage = buffer_usage::kCopyDst});
  DeviceInternals& d = gpu().device->internals();
  VkCommandBuffer commands = allocate_command_buffer(d);
  VkBufferCopy region{.srcOffset = 0, .dstOffset = 0, .size = 256};
  vkCmdCopyBuffer(commands, source->buffer, target->buffer, 1, &region);
  vkCmdCopyBuffer(commands, source->buffer, target->buffer, 1, &region);
  vkEndCommandBuffer(commands);
  vkFreeCommandBuffers(d.device, d.command_pool, 1, &commands);
  bool hazard = false;
  for (const std::string& message : validation_messages()) {
    hazard = hazard || message.find("WRITE_AFTER_WRITE") != std::string::npos;
  }
  EXPECT_TRUE(hazard);
  validation_messages().clear();
}

TEST(AdapterRank, PrefersDiscreteThenIntegratedThenVirtualThenCpu) {
  EXPECT_LT(adapter_rank(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU),
            adapter_rank(VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU));
  EXPECT_LT(adapter_rank(VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU),
            adapter_rank(VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU));
  EXPECT_LT(adapter_rank(VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU),
            adapter_rank(VK_PHYSICAL_DEVICE_TYPE_CPU));
  EXPECT_LT(adapter_rank(VK_PHYSICAL_DEVICE_TYPE_CPU), adapter_rank(VK_PHYSICAL_DEVICE_TYPE_OTHER));
}

// Runs in a child process so that the missing driver cannot disturb the
// shared device of the other tests.
void open_without_driver() {
  prepare_gpu_environment();
  const char* missing = "/nonexistent/qv7-missing-driver.json";
  setenv("VK_DRIVER_FILES", missing, 1);
  setenv("VK_ICD_FILENAMES", missing, 1);
  auto opened = gpu_context_new();
  if (opened.ok()) {
    std::fprintf(stderr, "opened %s\n", opened->description.c_str());
    std::_Exit(1);
  }
  std::fprintf(stderr, "%s\n", opened.error().c_str());
  std::fflush(stderr);
  std::_Exit(opened.error().rfind("no GPU adapter: ", 0) == 0 ? 0 : 2);
}

TEST(ContextFailure, MissingDriverGivesNoAdapter) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(open_without_driver(), ::testing::ExitedWithCode(0), "^no GPU adapter: .+");
}

TEST(Readback, PaddedRowRoundsUpToMultiplesOf256) {
  struct Case {
    uint32_t width;
    uint32_t padded;
  };
  for (Case c : {Case{1, 256}, Case{64, 256}, Case{65, 512}, Case{800, 3328}, Case{1280, 5120},
                 Case{8192, 32768}}) {
    EXPECT_EQ(padded_row_bytes(c.width), c.padded) << "width " << c.width;
  }
}

TEST(Readback, StripKeepsTheLeadingBytesOfEachRow) {
  const uint32_t width = 3;
  const uint32_t height = 2;
  const uint32_t padded = 256;
  std::vector<std::byte> buffer(padded * height, std::byte{0xEE});
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t i = 0; i < 4 * width; ++i) buffer[y * padded + i] = std::byte(y * 100 + i);
  }
  std::vector<uint8_t> tight = strip_row_padding(buffer, width, height, padded);
  ASSERT_EQ(tight.size(), 4u * width * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t i = 0; i < 4 * width; ++i) EXPECT_EQ(tight[y * 4 * width + i], y * 100 + i);
  }
}

using OffscreenTest = GpuTest;

TEST_F(OffscreenTest, ClearColourFillsTheTarget) {
  struct Case {
    Color clear;
    std::array<uint8_t, 4> expected;
  };
  const Case cases[] = {
      {{0.0, 0.0, 0.0, 1.0}, {0, 0, 0, 255}},
      {{1.0, 0.5, 0.2, 0.0}, {255, linear_to_srgb(0.5), linear_to_srgb(0.2), 0}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = render_pass(gpu(), 5, 3, c.clear, [](RenderPass&) {});
    ASSERT_EQ(image.size(), 5u * 3u * 4u);
    for (uint32_t y = 0; y < 3; ++y) {
      for (uint32_t x = 0; x < 5; ++x)
        EXPECT_TRUE(pixel_near(pixel_at(image, 5, x, y), c.expected));
    }
  }
}

// Renders keep their targets and readback buffer for the next render of the
// same size and remake them for another size; every render clears, so no
// image shows anything of the one before.
TEST_F(OffscreenTest, KeptTargetsFollowTheImageSize) {
  struct Step {
    uint32_t width, height;
    Color clear;
    std::array<uint8_t, 4> expected;
    bool same_targets_as_before;
  };
  const Step steps[] = {
      {5, 3, {1, 0, 0, 1}, {255, 0, 0, 255}, false},
      {5, 3, {0, 0, 1, 1}, {0, 0, 255, 255}, true},
      {70, 2, {0, 1, 0, 1}, {0, 255, 0, 255}, false},  // two 256-byte blocks a row
      {5, 3, {1, 1, 1, 0}, {255, 255, 255, 0}, false},
      {5, 3, {0, 0, 0, 1}, {0, 0, 0, 255}, true},
  };
  // The views are held, not just their addresses: a target remade for a new
  // size could otherwise be allocated where the released one stood.
  TextureViewPtr previous;
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height);
    TextureViewPtr used;
    const std::vector<uint8_t> image = render_and_read_back(
        gpu(), s.width, s.height, [&](const TextureViewPtr& color, const TextureViewPtr& depth) {
          used = color;
          CommandEncoder encoder(gpu().device);
          encoder
              .begin_render_pass({.label = "clear",
                                  .color = {color, s.clear},
                                  .depth = DepthAttachment{depth, 1.0f}})
              .end();
          std::vector<CommandBuffer> buffers;
          buffers.push_back(encoder.finish());
          return buffers;
        });
    if (previous) {
      EXPECT_EQ(used == previous, s.same_targets_as_before);
    }
    previous = used;
    ASSERT_EQ(image.size(), size_t{4} * s.width * s.height);
    for (size_t i = 0; i < image.size(); i += 4) {
      ASSERT_TRUE(pixel_near({image[i], image[i + 1], image[i + 2], image[i + 3]}, s.expected, 0))
          << "pixel " << i / 4;
    }
  }
}

// The kept targets are one render's at a time: a render started from inside
// another's recording step would draw into the targets being recorded.
TEST_F(OffscreenTest, ARenderInsideARecordingStepStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(render_pass(gpu(), 2, 2, {0, 0, 0, 1},
                           [&](RenderPass&) { render_pass(gpu(), 2, 2, {0, 0, 0, 1}, [](RenderPass&) {}); }),
               "render targets taken for exclusive use while already in use");
}

// A texture of the target's size drawn over the whole target lands texel
// for texel, top row at the top: the readback strips each row's padding and
// the y flip puts clip-space up at the top of the image.
class ReadbackWidthTest : public GpuTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(ReadbackWidthTest, TexelsComeBackOneToOne) {
  const uint32_t width = GetParam();
  const uint32_t height = 3;
  std::vector<uint8_t> texels(4 * size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* t = &texels[(size_t{y} * width + x) * 4];
      t[0] = static_cast<uint8_t>(x * 7 + y);
      t[1] = static_cast<uint8_t>(y * 80 + 10);
      t[2] = static_cast<uint8_t>(x / 4);
      t[3] = 255;
    }
  }
  TextureViewPtr surface = create_texture_rgba(gpu(), width, height, texels);
  const uint8_t white[] = {255, 255, 255, 255};
  BindGroupPtr textures =
      surface_bind_group(gpu(), surface, create_lightmap_texture(gpu().device, 1, 1, white));
  surface.reset();  // the bind group keeps the view and its texture alive
  BindGroupPtr globals = globals_group(gpu(), identity_matrix());
  // Full light: lightmap 1.0 x colour 0.25 x 4.
  BufferPtr vertices =
      vertex_buffer(gpu(), scene_quad(kFullClip, 0.5f, kFullUv, {0.25f, 0.25f, 0.25f}));

  std::vector<uint8_t> image =
      render_pass(gpu(), width, height, {0, 0, 0, 1}, [&](RenderPass& pass) {
        pass.set_pipeline(gpu().scene_pipeline);
        pass.set_bind_group(0, globals);
        pass.set_bind_group(1, textures);
        pass.set_vertex_buffer(0, vertices);
        pass.draw(0, 6);
      });
  ASSERT_EQ(image.size(), texels.size());
  int mismatches = 0;
  for (size_t i = 0; i < image.size() && mismatches < 10; ++i) {
    if (std::abs(int{image[i]} - int{texels[i]}) > 1) {
      ADD_FAILURE() << "byte " << i << " (x " << (i / 4) % width << ", y " << i / 4 / width
                    << "): " << int{image[i]} << " instead of " << int{texels[i]};
      ++mismatches;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(OddWidths, ReadbackWidthTest, ::testing::Values(1u, 65u, 800u, 1280u));

}  // namespace
}  // namespace qv7::render::gpu_test
