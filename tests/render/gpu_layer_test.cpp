// The layer's own guarantees: handles live as long as the GPU needs them,
// and requests outside the renderer's limits stop the program before they
// reach the driver.

#include <gtest/gtest.h>

#include "gpu_fixture.h"
#include "render/readback.h"
#include "render/vk_check.h"

namespace qv7::render::gpu_test {
namespace {

using GpuLayerTest = GpuTest;

// Weak pointers watch the view, texture and vertex buffer without keeping them alive, while the
// test drops its own handles one by one. Expiry then shows exactly when the last owner let go: not
// before the submission, not right after it, but once the wait has returned.
TEST_F(GpuLayerTest, SubmittedWorkKeepsItsResourcesUntilItsFenceSignals) {
  const uint8_t texel[] = {255, 255, 255, 255};
  TextureViewPtr surface = create_texture_rgba(gpu(), 1, 1, texel);
  std::weak_ptr<TextureView> watched_view = surface;
  std::weak_ptr<Texture> watched_texture = surface->texture;
  // The lightmap belongs to the shared GPU and outlives the test, so only the surface is watched.
  BindGroupPtr textures = surface_bind_group(gpu(), surface, gpu().neutral_lightmap);
  surface.reset();
  // The view keeps the texture alive, the bind group the view.
  EXPECT_FALSE(watched_view.expired());
  EXPECT_FALSE(watched_texture.expired());

  TexturePtr target = create_texture(gpu().device, {.label = "target",
                                                    .width = 4,
                                                    .height = 4,
                                                    .format = TextureFormat::kRgba8Srgb,
                                                    .usage = texture_usage::kRenderAttachment});
  BufferPtr vertices =
      vertex_buffer(gpu(), scene_quad(kFullClip, 0.5f, kFullUv, {0.25f, 0.25f, 0.25f}));
  std::weak_ptr<Buffer> watched_vertices = vertices;
  CommandEncoder encoder(gpu().device);
  {
    // The inner scope drops the descriptor and the pass before the encoder finishes, so the
    // attachments' views are no longer held by the test.
    RenderPassDesc desc;
    desc.color.view = create_view(target);
    desc.color.clear = Color{0, 0, 0, 1};
    desc.depth = DepthAttachment{create_depth_texture(gpu(), 4, 4), 1.0f};
    RenderPass pass = encoder.begin_render_pass(desc);
    pass.set_pipeline(gpu().scene_pipeline);
    // The globals group is a temporary; once this call returns, only the recording can keep it
    // alive.
    pass.set_bind_group(0, globals_group(gpu(), identity_matrix()));
    pass.set_bind_group(1, textures);
    pass.set_vertex_buffer(0, vertices);
    pass.draw(0, 6);
    pass.end();
  }
  std::vector<CommandBuffer> buffers;
  buffers.push_back(encoder.finish());
  // These handles go after recording and before submitting, so from here the recorded commands are
  // what keeps the resources alive.
  textures.reset();
  vertices.reset();
  target.reset();
  gpu().queue.submit(std::move(buffers));
  // Nothing waited for yet: the submission holds what it draws with.
  EXPECT_FALSE(watched_texture.expired());
  EXPECT_FALSE(watched_vertices.expired());
  // The checks below need the wait to release what the finished submission held, not merely to
  // block until the GPU is done.
  wait_idle(gpu().device);
  EXPECT_TRUE(watched_texture.expired());
  EXPECT_TRUE(watched_view.expired());
  EXPECT_TRUE(watched_vertices.expired());
}

TEST_F(GpuLayerTest, QueueWritesLandBeforeTheNextSubmissionsCommands) {
  // A uniform written twice between frames: each frame sees its own matrix.
  BufferPtr globals = create_buffer(
      gpu().device,
      {.label = "globals", .size = 64, .usage = buffer_usage::kUniform | buffer_usage::kCopyDst});
  // Both frames use this one bind group, so the buffer's contents are all that differs between
  // them.
  BindGroupPtr globals_bind = create_bind_group(gpu().device, gpu().globals_layout,
                                                {{0, BufferBinding{.buffer = globals}}});
  const uint8_t texel[] = {255, 255, 255, 255};
  BindGroupPtr textures = surface_bind_group(gpu(), create_texture_rgba(gpu(), 1, 1, texel),
                                             create_lightmap_texture(gpu().device, 1, 1, texel));
  // Clip x from -1 to 0 covers pixel 0 of the two-pixel target. Shifted by 1 it runs from 0 to 1
  // and covers pixel 1.
  const Rect left_half{-1.0f, 1.0f, 0.0f, -1.0f};
  BufferPtr vertices =
      vertex_buffer(gpu(), scene_quad(left_half, 0.5f, kFullUv, {0.25f, 0.25f, 0.25f}));
  for (float shift : {0.0f, 1.0f}) {
    Mat4 matrix = translation_matrix(shift, 0.0f, 0.0f);
    // The write is queued before the pass is recorded and submitted. If it landed late, the second
    // frame would still light pixel 0.
    gpu().queue.write_buffer(globals, 0, bytes_of(matrix.data(), sizeof(matrix)));
    auto image = render_pass(gpu(), 2, 1, {0, 0, 0, 1}, [&](RenderPass& pass) {
      pass.set_pipeline(gpu().scene_pipeline);
      pass.set_bind_group(0, globals_bind);
      pass.set_bind_group(1, textures);
      pass.set_vertex_buffer(0, vertices);
      pass.draw(0, 6);
    });
    const uint32_t lit = shift == 0.0f ? 0 : 1;
    // Tolerance 0 works because full light is exact: lightmap 1.0 x colour 0.25 x 4 leaves the
    // white texel at 255, and the other pixel keeps the clear colour.
    EXPECT_TRUE(pixel_near(pixel_at(image, 2, lit, 0), {255, 255, 255, 255}, 0)) << shift;
    EXPECT_TRUE(pixel_near(pixel_at(image, 2, 1 - lit, 0), {0, 0, 0, 255}, 0)) << shift;
  }
}

TEST_F(GpuLayerTest, IndexedDrawsReadU32IndicesFromTheirRange) {
  // Four corners shared by two triangles; the indices of the wanted quad
  // follow three unused ones and use a base vertex of 4.
  std::vector<SceneVertex> corners = scene_quad(kFullClip, 0.5f, kFullUv, {0.25f, 0.25f, 0.25f});
  std::vector<SceneVertex> vertices(4);  // unused, zeroed
  // Elements 3 and 4 of the quad repeat c0 and c2, so the fourth distinct corner is element 5. The
  // wanted corners end up at positions 4 to 7.
  vertices.insert(vertices.end(), {corners[0], corners[1], corners[2], corners[5]});
  // With the base vertex added, a 9 would name vertex 13 of only 8, so the first three indices
  // must not be read.
  const std::vector<uint32_t> indices = {9, 9, 9, 0, 1, 2, 0, 2, 3};
  const uint8_t texel[] = {10, 200, 30, 255};
  const uint8_t white[] = {255, 255, 255, 255};
  BindGroupPtr textures = surface_bind_group(gpu(), create_texture_rgba(gpu(), 1, 1, texel),
                                             create_lightmap_texture(gpu().device, 1, 1, white));
  BufferPtr vertex = vertex_buffer(gpu(), vertices);
  BufferPtr index =
      create_buffer_init(gpu().device, "indices", buffer_usage::kIndex, bytes_of(indices));
  auto image = render_pass(gpu(), 3, 2, {0, 0, 0, 1}, [&](RenderPass& pass) {
    pass.set_pipeline(gpu().scene_pipeline);
    pass.set_bind_group(0, globals_group(gpu(), identity_matrix()));
    pass.set_bind_group(1, textures);
    pass.set_vertex_buffer(0, vertex);
    pass.set_index_buffer(index);
    // Starting at index 3, six indices 0, 1, 2, 0, 2, 3 plus base 4 give vertices 4, 5, 6, 4, 6,
    // 7. Ignoring the base would hit the zeroed vertices and draw nothing visible.
    pass.draw_indexed(3, 6, 4);
  });
  for (uint32_t i = 0; i < 6; ++i) {
    // Six pixels in rows of three: i = 4 is x 1, y 1.
    EXPECT_TRUE(pixel_near(pixel_at(image, 3, i % 3, i / 3), {10, 200, 30, 255})) << i;
  }
}

TEST_F(GpuLayerTest, BindGroupsOutgrowTheFirstDescriptorPool) {
  // More live groups than a first pool holds, then some freed and reused.
  const uint8_t texel[] = {0, 255, 0, 255};
  TextureViewPtr green = create_texture_rgba(gpu(), 1, 1, texel);
  std::vector<BindGroupPtr> groups;
  for (int i = 0; i < 300; ++i)
    groups.push_back(surface_bind_group(gpu(), green, gpu().neutral_lightmap));
  // Dropping the first 100 leaves 200 live groups, and the next loop brings the count back to 300,
  // so new groups are made after others were freed.
  groups.erase(groups.begin(), groups.begin() + 100);
  for (int i = 0; i < 100; ++i)
    groups.push_back(surface_bind_group(gpu(), green, gpu().neutral_lightmap));
  BufferPtr vertices =
      vertex_buffer(gpu(), scene_quad(kFullClip, 0.5f, kFullUv, {0.5f, 0.5f, 0.5f}));
  auto image = render_pass(gpu(), 1, 1, {0, 0, 0, 1}, [&](RenderPass& pass) {
    pass.set_pipeline(gpu().scene_pipeline);
    pass.set_bind_group(0, globals_group(gpu(), identity_matrix()));
    // The samples are the oldest survivor (made as number 100, counting from 0), one from late in
    // the first batch (number 250) and the last one made after the frees.
    for (const BindGroupPtr& group : {groups.front(), groups[150], groups.back()}) {
      pass.set_bind_group(1, group);
      pass.set_vertex_buffer(0, vertices);
      pass.draw(0, 6);
    }
  });
  EXPECT_TRUE(pixel_near(pixel_at(image, 1, 0, 0), {0, 255, 0, 255}));
}

TEST_F(GpuLayerTest, RequestsOutsideTheLimitsStopWithAClearMessage) {
  // In this style each death test runs the test binary again for its child, which opens its own
  // GPU instead of inheriting a forked copy of the driver's state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<uint8_t> four(4, 255);
  // A 2x2 RGBA image needs 4 * 2 * 2 = 16 bytes, so this is one short.
  const std::vector<uint8_t> fifteen(15, 255);
  // Zero width needs zero bytes, so the empty data matches and only the size can be refused.
  EXPECT_DEATH(create_texture_rgba(gpu(), 0, 1, {}), "texture size 0x1 outside 1\\.\\.8192");
  // Four bytes are far too few for this width as well, yet the message must name the size, so the
  // size has to be checked before the byte count.
  EXPECT_DEATH(create_texture_rgba(gpu(), 8193, 1, four), "texture size 8193x1 outside");
  EXPECT_DEATH(create_lightmap_texture(gpu().device, 2, 2, fifteen),
               "given 15 bytes instead of 16");
  EXPECT_DEATH(create_depth_texture(gpu(), 1, 9000), "texture size 1x9000 outside");
  EXPECT_DEATH(
      create_buffer(gpu().device, {.label = "empty", .size = 0, .usage = buffer_usage::kVertex}),
      "buffer \"empty\" of zero bytes");
  EXPECT_DEATH(create_buffer_init(gpu().device, "empty", buffer_usage::kVertex, {}),
               "of zero bytes");
}

// The driver running out of memory ends the program as memory running out
// anywhere does: one error line and exit code 1, not an abort. Any other
// failed call is still a broken assumption that stops it.
TEST(VkCheck, TheDriverOutOfMemoryEndsWithOneLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // EXPECT_EXIT wants a normal exit with code 1, so an abort fails it. The anchors at both ends of
  // the pattern also reject extra output around the line.
  EXPECT_EXIT(check_vk(VK_ERROR_OUT_OF_DEVICE_MEMORY, "vkAllocateMemory"), ::testing::ExitedWithCode(1),
              "^error: out of memory: GPU: vkAllocateMemory failed: VK_ERROR_OUT_OF_DEVICE_MEMORY \\(-2\\)\n$");
  EXPECT_EXIT(check_vk(VK_ERROR_OUT_OF_HOST_MEMORY, "vkCreateImage"), ::testing::ExitedWithCode(1),
              "^error: out of memory: GPU: vkCreateImage failed: VK_ERROR_OUT_OF_HOST_MEMORY \\(-1\\)\n$");
  // EXPECT_DEATH accepts a signal or any nonzero exit code, and this pattern may match anywhere in
  // the output.
  EXPECT_DEATH(check_vk(VK_ERROR_DEVICE_LOST, "vkQueueSubmit"), "GPU: vkQueueSubmit failed: VK_ERROR_DEVICE_LOST");
}

TEST_F(GpuLayerTest, DrawsPastTheirBuffersAndBadOffsetsStop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Builds a complete, otherwise valid draw around the two values under test, so each call below
  // can break one limit while the other value stays good.
  auto draw_with = [&](uint32_t vertex_count, uint32_t dynamic_offset) {
    BindGroupLayoutPtr layout = create_bind_group_layout(gpu().device, "model",
                                                         {{.binding = 0,
                                                           .visibility = shader_stage::kVertex,
                                                           .kind = BindingKind::kUniformBuffer,
                                                           .dynamic_offset = true,
                                                           .min_binding_size = 80}});
    BufferPtr records = create_buffer(
        gpu().device, {.label = "instances", .size = 512, .usage = buffer_usage::kUniform});
    // The explicit size binds an 80-byte window, matching the layout's minimum, and the dynamic
    // offset moves that window through the 512-byte buffer.
    BindGroupPtr group = create_bind_group(gpu().device, layout,
                                           {{0, BufferBinding{.buffer = records, .size = 80}}});
    render_pass(gpu(), 1, 1, {0, 0, 0, 1}, [&](RenderPass& pass) {
      const uint32_t offsets[] = {dynamic_offset};
      pass.set_bind_group(2, group, offsets);
      pass.set_pipeline(gpu().scene_pipeline);
      pass.set_bind_group(0, globals_group(gpu(), identity_matrix()));
      pass.set_bind_group(1, surface_bind_group(gpu(), gpu().neutral_lightmap, gpu().neutral_lightmap));
      pass.set_vertex_buffer(0, vertex_buffer(gpu(), scene_quad(kFullClip, 0.5f, kFullUv, {})));
      pass.draw(0, vertex_count);
    });
  };
  // Six vertices of 40 bytes (ten floats) make the 240-byte buffer; a seventh would need 280.
  EXPECT_DEATH(draw_with(7, 0), "draw of vertices 0\\.\\.7 past the end of a 240-byte buffer");
  EXPECT_DEATH(render_pass(gpu(), 1, 1, {0, 0, 0, 1},
                           [&](RenderPass& pass) {
                             // Three 4-byte indices fill 12 bytes. Starting at 1 and drawing 3
                             // reads up to index 4, or 16 bytes, while the vertices they name all
                             // exist.
                             const std::vector<uint32_t> indices = {0, 1, 2};
                             pass.set_index_buffer(create_buffer_init(
                                 gpu().device, "indices", buffer_usage::kIndex, bytes_of(indices)));
                             pass.set_pipeline(gpu().scene_pipeline);
                             pass.set_bind_group(0, globals_group(gpu(), identity_matrix()));
                             pass.set_bind_group(1, surface_bind_group(gpu(), gpu().neutral_lightmap,
                                                                       gpu().neutral_lightmap));
                             pass.set_vertex_buffer(
                                 0, vertex_buffer(gpu(), scene_quad(kFullClip, 0.5f, kFullUv, {})));
                             pass.draw_indexed(1, 3);
                           }),
               "draw of indices 1\\.\\.4 past the end of a 12-byte buffer");
  // The window would end at 100 + 80 = 180, inside the buffer, yet the offset must be refused:
  // Vulkan requires dynamic uniform offsets to be multiples of the device's
  // minUniformBufferOffsetAlignment.
  EXPECT_DEATH(draw_with(6, 100), "dynamic offset 100 outside a 512-byte buffer");
  // Offset 512 is the very end of the buffer, leaving no room for the 80-byte window. Six vertices
  // fit, so the draw itself is not at fault.
  EXPECT_DEATH(draw_with(6, 512), "dynamic offset 512 outside a 512-byte buffer");
}

}  // namespace
}  // namespace qv7::render::gpu_test
