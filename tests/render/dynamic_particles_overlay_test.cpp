// The pipelines of live meshes, particles and the overlay: their shaders'
// cut-outs and light, their blend equations, and the overlay's pixel
// mapping.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "gpu_fixture.h"
#include "render/dynamic.h"
#include "render/overlay.h"
#include "render/particles.h"
#include "render/readback.h"

namespace qv7::render::gpu_test {
namespace {

TextureViewPtr solid(const Gpu& gpu, std::array<uint8_t, 4> rgba) {
  return create_texture_rgba(gpu, 1, 1, rgba);
}

// The globals hold an identity matrix, so only the model records move a quad, whose positions are
// otherwise clip coordinates. A test writes its records first, then draws by record number. The
// members are built with the fixture, before SetUp runs, from shared_gpu().
class DynamicPipelineTest : public GpuTest {
 protected:
  // One `Model` record per entry, 256 bytes apart, written through the queue.
  void write_models(const std::vector<std::pair<Mat4, std::array<float, 3>>>& models) {
    // Each record uses 80 of its 256 bytes, a 64-byte matrix and then 16 bytes of light; the
    // vector's zeros fill the rest. Writing starts at offset 0, so a later call overwrites earlier
    // records, and all records of one pass belong in one call.
    std::vector<std::byte> records(models.size() * kModelRecordStride);
    for (size_t i = 0; i < models.size(); ++i) {
      const auto& [matrix, light] = models[i];
      const float light4[4] = {light[0], light[1], light[2], 1.0f};
      std::memcpy(&records[i * kModelRecordStride], matrix.data(), 64);
      std::memcpy(&records[i * kModelRecordStride + 64], light4, 16);
    }
    gpu().queue.write_buffer(pipelines_.instances.instances_buffer, 0, records);
  }

  // Draws the quad with record `record` of the instances buffer.
  void draw(RenderPass& pass, const RenderPipelinePtr& pipeline, const TextureViewPtr& texture,
            const std::vector<SceneVertex>& vertices, uint32_t record) {
    pass.set_pipeline(pipeline);
    pass.set_bind_group(0, globals_);
    pass.set_bind_group(1, surface_bind_group(gpu(), texture, gpu().neutral_lightmap));
    // The offset is in bytes: record 1 starts at 256. It picks the record at draw time, so a
    // single bind group serves every draw.
    const uint32_t offset[] = {static_cast<uint32_t>(record * kModelRecordStride)};
    pass.set_bind_group(2, pipelines_.instances.model_bind_group, offset);
    pass.set_vertex_buffer(0, vertex_buffer(gpu(), vertices));
    pass.draw(0, static_cast<uint32_t>(vertices.size()));
  }

  DynamicPipelines pipelines_ = create_dynamic_pipelines(shared_gpu());
  BindGroupPtr globals_ = globals_group(shared_gpu(), identity_matrix());
};

TEST_F(DynamicPipelineTest, DynamicOffsetsSelectEachDrawsModelAndLight) {
  // The quad covers the left half; the second record moves it to the right.
  const Rect left_half{-1.0f, 1.0f, 0.0f, -1.0f};
  // Record 1 shifts x from -1..0 to 0..1, so on the two-pixel target each draw owns one pixel. If
  // the offset were ignored, both draws would land on the left and the right pixel would stay
  // black.
  write_models({{identity_matrix(), {0.5f, 0.5f, 0.5f}},
                {translation_matrix(1.0f, 0.0f, 0.0f), {1.0f, 1.0f, 1.0f}}});
  TextureViewPtr grey = solid(gpu(), {128, 128, 128, 255});
  auto image = render_pass(gpu(), 2, 1, {0, 0, 0, 1}, [&](RenderPass& pass) {
    draw(pass, pipelines_.opaque_pipeline, grey, scene_quad(left_half, 0.5f, kFullUv, {}), 0);
    draw(pass, pipelines_.opaque_pipeline, grey, scene_quad(left_half, 0.5f, kFullUv, {}), 1);
  });
  // Light 0.5 shows the texture as it is; 1.0 doubles it.
  EXPECT_TRUE(pixel_near(pixel_at(image, 2, 0, 0), {128, 128, 128, 255}));
  // Doubling happens in linear light: byte 128 is about 0.216, twice that is 0.432, and this is
  // stored as about 176, not as a clipped 255.
  const uint8_t doubled = linear_to_srgb(2.0 * srgb_to_linear(128));
  EXPECT_TRUE(pixel_near(pixel_at(image, 2, 1, 0), {doubled, doubled, doubled, 255}));
}

TEST_F(DynamicPipelineTest, CutOutThresholds) {
  write_models({{identity_matrix(), {0.5f, 0.5f, 0.5f}}});
  struct Case {
    const char* pipeline;
    uint8_t cut_alpha;
    uint8_t kept_alpha;
  };
  // The values sit on either side of each limit: 127/255 is 0.498 and 128/255 is 0.502 for the
  // opaque pipeline, while the alpha pipeline's limit lies between 2/255 (0.0078) and 3/255
  // (0.0118).
  for (Case c : {Case{"dynamic", 127, 128}, Case{"dynamic alpha", 2, 3}}) {
    SCOPED_TRACE(c.pipeline);
    const bool opaque = std::string(c.pipeline) == "dynamic";
    // Two texels across two pixels: the pixel centres sample at u = 0.25 and 0.75, the middle of
    // each texel, so the cut and the kept alpha do not mix.
    const uint8_t texels[] = {255, 255, 255, c.cut_alpha, 255, 255, 255, c.kept_alpha};
    TextureViewPtr texture = create_texture_rgba(gpu(), 2, 1, texels);
    auto image = render_pass(gpu(), 2, 1, {0, 0, 0, 1}, [&](RenderPass& pass) {
      draw(pass, opaque ? pipelines_.opaque_pipeline : pipelines_.alpha_pipeline, texture,
           scene_quad(kFullClip, 0.5f, kFullUv, {}), 0);
    });
    EXPECT_TRUE(pixel_near(pixel_at(image, 2, 0, 0), {0, 0, 0, 255}, 0));
    const uint8_t kept = opaque ? 255 : linear_to_srgb(c.kept_alpha / 255.0);
    EXPECT_TRUE(pixel_near(pixel_at(image, 2, 1, 0), {kept, kept, kept, 255}));
  }
}

TEST_F(DynamicPipelineTest, AdditiveAddsColourWeightedByAlpha) {
  write_models({{identity_matrix(), {0.5f, 0.5f, 0.5f}}});
  const double background = 0.2;
  // The target stores sRGB bytes, so blending starts from the rounded background, not from 0.2
  // itself: a byte near 124 reads back as about 0.2016.
  const double stored = srgb_to_linear(linear_to_srgb(background));
  const double stored_alpha = 128.0 / 255.0;  // alpha is stored linear
  TextureViewPtr texture = solid(gpu(), {255, 0, 0, 128});
  auto image = render_pass(gpu(), 1, 1, {background, background, background, 128.0 / 255.0},
                           [&](RenderPass& pass) {
                             draw(pass, pipelines_.additive_pipeline, texture,
                                  scene_quad(kFullClip, 0.5f, kFullUv, {}), 0);
                           });
  const double a = 128.0 / 255.0;
  const uint8_t r = linear_to_srgb(stored + a);
  const uint8_t gb = linear_to_srgb(stored);
  // Alpha is blended as for alpha blending: a + target alpha x (1 - a).
  const auto alpha = static_cast<uint8_t>(std::lround((a + stored_alpha * (1 - a)) * 255.0));
  EXPECT_TRUE(pixel_near(pixel_at(image, 1, 0, 0), {r, gb, gb, alpha}));
}

class ParticlePipelineTest : public GpuTest {
 protected:
  void draw(RenderPass& pass, const RenderPipelinePtr& pipeline, const TextureViewPtr& texture,
            std::array<float, 4> color) {
    auto corner = [&](float x, float y, float u, float v) {
      return ParticleVertex{{x, y, 0.5f}, {u, v}, {color[0], color[1], color[2], color[3]}};
    };
    ParticleVertex c0 = corner(-1, 1, 0, 0), c1 = corner(1, 1, 1, 0), c2 = corner(1, -1, 1, 1),
                   c3 = corner(-1, -1, 0, 1);
    std::vector<ParticleVertex> vertices = {c0, c1, c2, c0, c2, c3};
    pass.set_pipeline(pipeline);
    pass.set_bind_group(0, globals_);
    pass.set_bind_group(1, surface_bind_group(gpu(), texture, gpu().neutral_lightmap));
    pass.set_vertex_buffer(0, create_buffer_init(gpu().device, "particles", buffer_usage::kVertex,
                                                 bytes_of(vertices)));
    pass.draw(0, 6);
  }

  ParticlePipelines pipelines_ = create_particle_pipelines(shared_gpu());
  BindGroupPtr globals_ = globals_group(shared_gpu(), identity_matrix());
};

// Compares which pipeline is returned, not what it draws. Style 7 shows that an unlisted value
// falls back to modulation instead of failing, unlike blend kind 3 of the overlay.
TEST_F(ParticlePipelineTest, StylesPickTheirPipelines) {
  EXPECT_EQ(particle_pipeline_for_style(pipelines_, 0), pipelines_.alpha_pipeline);
  EXPECT_EQ(particle_pipeline_for_style(pipelines_, 1), pipelines_.additive_pipeline);
  EXPECT_EQ(particle_pipeline_for_style(pipelines_, 2), pipelines_.modulate_pipeline);
  EXPECT_EQ(particle_pipeline_for_style(pipelines_, 7), pipelines_.modulate_pipeline);
}

TEST_F(ParticlePipelineTest, NearlyInvisibleFragmentsAreDropped) {
  // Alpha byte 1 x quad alpha 1.0 is below 0.004; byte 2 is not.
  for (uint8_t alpha : {uint8_t{1}, uint8_t{2}}) {
    SCOPED_TRACE(int{alpha});
    // The target is cleared to zero alpha as well, so a dropped fragment leaves all four bytes at
    // 0. Byte 1 is 0.0039 and byte 2 is 0.0078; the latter leaves colour bytes of about 22 and an
    // alpha of 2.
    auto image = render_pass(gpu(), 1, 1, {0, 0, 0, 0}, [&](RenderPass& pass) {
      draw(pass, pipelines_.alpha_pipeline, solid(gpu(), {255, 255, 255, alpha}), {1, 1, 1, 1});
    });
    const std::array<uint8_t, 4> expected =
        alpha == 1
            ? std::array<uint8_t, 4>{0, 0, 0, 0}
            : std::array<uint8_t, 4>{linear_to_srgb(alpha / 255.0), linear_to_srgb(alpha / 255.0),
                                     linear_to_srgb(alpha / 255.0), alpha};
    EXPECT_TRUE(pixel_near(pixel_at(image, 1, 0, 0), expected));
  }
}

TEST_F(ParticlePipelineTest, BlendEquations) {
  const double background = 0.6;
  const double stored = srgb_to_linear(linear_to_srgb(background));
  struct Case {
    const char* name;
    RenderPipelinePtr pipeline;
    std::array<float, 4> color;
    double expected_linear;
  };
  // The texture is white, so the vertex colour alone sets the source. With the stored background
  // at about 0.597, the four cases expect about 0.299, 0.597, 0.647 (0.1 x 0.5 added) and 0.299.
  const Case cases[] = {
      // target x 2 x mix(0.5, 0.25, 1) halves the target.
      {"modulate halves", pipelines_.modulate_pipeline, {0.25f, 0.25f, 0.25f, 1.0f}, stored / 2},
      // Alpha 0 gives 0.5: the target is kept.
      {"modulate alpha 0 keeps", pipelines_.modulate_pipeline, {0.25f, 0.25f, 0.25f, 0.0f}, stored},
      {"additive", pipelines_.additive_pipeline, {0.1f, 0.1f, 0.1f, 0.5f}, stored + 0.05},
      {"alpha", pipelines_.alpha_pipeline, {0.0f, 0.0f, 0.0f, 0.5f}, stored * 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto image =
        render_pass(gpu(), 1, 1, {background, background, background, 0.5}, [&](RenderPass& pass) {
          draw(pass, c.pipeline, solid(gpu(), {255, 255, 255, 255}), c.color);
        });
    const uint8_t v = linear_to_srgb(c.expected_linear);
    // Additive and modulating particles keep the target's alpha.
    const auto alpha = static_cast<uint8_t>(
        c.pipeline == pipelines_.alpha_pipeline ? std::lround((0.5 + 0.5 * 0.5) * 255.0) : 128);
    EXPECT_TRUE(pixel_near(pixel_at(image, 1, 0, 0), {v, v, v, alpha}));
  }
}

// Quads are given in pixels from the top-left corner. render() turns each into six vertices in one
// shared buffer but draws it by itself, so every quad can have its own blend kind. The texture is
// plain white, which leaves the quad's colour as the source.
class OverlayPipelineTest : public GpuTest {
 protected:
  struct Quad {
    float x, y, width, height;
    std::array<float, 4> color;
    uint8_t blend;
  };

  // Draws the quads with one overlay pass (no depth attachment) over a
  // target cleared to `clear`.
  std::vector<uint8_t> render(uint32_t width, uint32_t height, Color clear,
                              const std::vector<Quad>& quads) {
    return render_and_read_back(
        gpu(), width, height, [&](const TextureViewPtr& color, const TextureViewPtr&) {
          // The quads' pixel positions are mapped to the target by this size, so it has to match
          // the target's; the two zeros pad the record to 16 bytes.
          const float screen[4] = {static_cast<float>(width), static_cast<float>(height), 0, 0};
          gpu().queue.write_buffer(overlay_.screen, 0, bytes_of(screen, sizeof(screen)));
          std::vector<OverlayVertex> vertices;
          for (const Quad& q : quads) {
            auto corner = [&](float x, float y, float u, float v) {
              return OverlayVertex{
                  {x, y}, {u, v}, {q.color[0], q.color[1], q.color[2], q.color[3]}};
            };
            OverlayVertex c0 = corner(q.x, q.y, 0, 0), c1 = corner(q.x + q.width, q.y, 1, 0),
                          c2 = corner(q.x + q.width, q.y + q.height, 1, 1),
                          c3 = corner(q.x, q.y + q.height, 0, 1);
            vertices.insert(vertices.end(), {c0, c1, c2, c0, c2, c3});
          }
          BindGroupPtr white =
              create_bind_group(gpu().device, overlay_.overlay_texture_layout,
                                {{0, solid(gpu(), {255, 255, 255, 255})}, {1, overlay_.sampler}});
          CommandEncoder encoder(gpu().device);
          // A clearing pass first: the overlay pass itself loads the target.
          encoder.begin_render_pass({.label = "clear", .color = {color, clear}}).end();
          RenderPass pass = encoder.begin_render_pass({.label = "overlay", .color = {color}});
          if (!vertices.empty()) {
            pass.set_bind_group(0, overlay_.screen_bind_group);
            pass.set_bind_group(1, white);
            pass.set_vertex_buffer(
                0, create_buffer_init(gpu().device, "overlay", buffer_usage::kVertex,
                                      bytes_of(vertices)));
            for (size_t i = 0; i < quads.size(); ++i) {
              // The pipeline is chosen anew for each quad and the draws follow list order, so
              // later quads blend over earlier ones. Quad i owns vertices 6i to 6i + 5.
              pass.set_pipeline(overlay_pipeline_for_blend(overlay_, quads[i].blend));
              pass.draw(static_cast<uint32_t>(i * 6), 6);
            }
          }
          pass.end();
          std::vector<CommandBuffer> buffers;
          buffers.push_back(encoder.finish());
          return buffers;
        });
  }

  OverlayPipeline overlay_ = create_overlay_pipeline(shared_gpu());
};

TEST_F(OverlayPipelineTest, OnePixelQuadCoversExactlyItsPixel) {
  const uint32_t width = 64;
  const uint32_t height = 48;
  // The quad spans 10 to 11 and 20 to 21, so (10.5, 20.5) is the only pixel centre inside it; a
  // shift of more than half a pixel would light a neighbour instead. The unequal coordinates also
  // show up swapped axes.
  auto image = render(width, height, {0, 0, 0, 1}, {{10, 20, 1, 1, {1, 1, 1, 1}, 0}});
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t v = (x == 10 && y == 20) ? 255 : 0;
      ASSERT_TRUE(pixel_near(pixel_at(image, width, x, y), {v, v, v, 255}, 0))
          << "at " << x << ", " << y;
    }
  }
}

TEST_F(OverlayPipelineTest, EmptyPassLeavesTheTarget) {
  auto image = render(4, 4, {0.5, 0.5, 0.5, 1}, {});
  const uint8_t v = linear_to_srgb(0.5);
  for (uint32_t i = 0; i < 16; ++i)
    EXPECT_TRUE(pixel_near(pixel_at(image, 4, i % 4, i / 4), {v, v, v, 255}, 0));
}

TEST_F(OverlayPipelineTest, FullScreenModulateKeepsAtHalfAndHalvesAtQuarter) {
  const double background = 0.6;
  const double stored = srgb_to_linear(linear_to_srgb(background));
  struct Case {
    float color;
    double expected_linear;
  };
  // Modulation multiplies the target by twice the source: 2 x 0.5 = 1 keeps it, and 2 x 0.25 = 0.5
  // takes about 0.597 to 0.299, near byte 149.
  for (Case c : {Case{0.5f, stored}, Case{0.25f, stored / 2}}) {
    SCOPED_TRACE(c.color);
    auto image = render(8, 6, {background, background, background, 1},
                        {{0, 0, 8, 6, {c.color, c.color, c.color, 1}, 2}});
    const uint8_t v = linear_to_srgb(c.expected_linear);
    for (uint32_t i = 0; i < 48; ++i) {
      ASSERT_TRUE(pixel_near(pixel_at(image, 8, i % 8, i / 8), {v, v, v, 255})) << "pixel " << i;
    }
  }
}

TEST_F(OverlayPipelineTest, LaterQuadsDrawOverEarlierOnesAndAdditiveKeepsAlpha) {
  // On the left, opaque green replaces red. On the right, blue at alpha 0.5 is added to the red
  // already there, so red stays 255 and blue becomes linear 0.5, about byte 188. The first quad is
  // opaque and has by then lifted the alpha from 0.5 to 1.
  auto image = render(2, 1, {0, 0, 0, 0.5},
                      {{0, 0, 2, 1, {1, 0, 0, 1}, 0},
                       {0, 0, 1, 1, {0, 1, 0, 1}, 0},
                       {1, 0, 1, 1, {0, 0, 1, 0.5f}, 1}});
  EXPECT_TRUE(pixel_near(pixel_at(image, 2, 0, 0), {0, 255, 0, 255}, 0));
  EXPECT_TRUE(pixel_near(pixel_at(image, 2, 1, 0), {255, 0, linear_to_srgb(0.5), 255}));
}

TEST_F(OverlayPipelineTest, UnknownBlendKindStops) {
  // The threadsafe style runs the test program afresh for the child process instead of going on
  // from a bare fork, which matters when libraries in the parent may have started threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Kinds 0 to 2 are the ones drawn with above; 3 is the first without a pipeline, and the lookup
  // must end the process with this message rather than return some other pipeline.
  EXPECT_DEATH(overlay_pipeline_for_blend(overlay_, 3), "no entry found for key");
}

}  // namespace
}  // namespace qv7::render::gpu_test
