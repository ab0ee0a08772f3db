// The scene shader through its three pipelines: lighting, the alpha cut-out,
// blending and the depth tests.

#include <gtest/gtest.h>

#include "gpu_fixture.h"

namespace qv7::render::gpu_test {
namespace {

// Draws quads into targets a few pixels wide and compares the pixels read back with values worked
// out on the CPU. Each test pairs a texture with a lightmap in a bind group and calls draw()
// inside the render_pass callback, choosing one of the opaque, alpha or blend pipelines. Expected
// light is computed in linear space and turned into sRGB bytes just before the comparison. With a
// white lightmap, this vertex colour gives 0.25 x 1.0 x 4 = 1, so the texel comes through
// unchanged.
constexpr std::array<float, 3> kFullLight = {0.25f, 0.25f, 0.25f};  // x lightmap 1.0 x 4

class ScenePipelineTest : public GpuTest {
 protected:
  TextureViewPtr solid(std::array<uint8_t, 4> rgba) {
    return create_texture_rgba(gpu(), 1, 1, rgba);
  }
  TextureViewPtr white_lightmap() {
    const uint8_t white[] = {255, 255, 255, 255};
    return create_lightmap_texture(gpu().device, 1, 1, white);
  }

  // Draws `vertices` with the pipeline over the whole 1-pixel-high target.
  void draw(RenderPass& pass, const RenderPipelinePtr& pipeline, const BindGroupPtr& textures,
            const std::vector<SceneVertex>& vertices) {
    pass.set_pipeline(pipeline);
    pass.set_bind_group(0, globals_);
    pass.set_bind_group(1, textures);
    pass.set_vertex_buffer(0, vertex_buffer(gpu(), vertices));
    // The draw is not indexed: the count is the length of the vertex list, so the list must hold
    // every corner of every triangle, shared ones repeated.
    pass.draw(0, static_cast<uint32_t>(vertices.size()));
  }

  // With the identity matrix, vertex positions are already clip coordinates, so the rectangles and
  // depths given in the tests reach the rasterizer as written.
  BindGroupPtr globals_ = globals_group(shared_gpu(), identity_matrix());
};

TEST_F(ScenePipelineTest, OpaqueOutputIsTexelTimesLightmapTimesColourTimesFour) {
  struct Case {
    const char* name;
    uint8_t texel;  // sRGB surface byte, all colour channels
    int lightmap;   // linear lightmap byte, or -1 for the neutral lightmap
    float color;    // vertex colour, all channels
    double expected_linear;
  };
  // Each case moves one factor away from full light. In the last, 0.5 x 4 doubles the texel: byte
  // 128 is about 0.216 linear, so the result is about 0.432 and stays below the clamp at 1.
  const Case cases[] = {
      {"surface decoded from sRGB", 200, 255, 0.25f, srgb_to_linear(200)},
      {"lightmap kept linear", 255, 200, 0.25f, 200.0 / 255.0},
      {"neutral lightmap", 255, -1, 0.25f, 128.0 / 255.0},
      {"halved light doubled twice", 128, 255, 0.5f, 2.0 * srgb_to_linear(128)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextureViewPtr lightmap = gpu().neutral_lightmap;
    if (c.lightmap >= 0) {
      const uint8_t l = static_cast<uint8_t>(c.lightmap);
      const uint8_t bytes[] = {l, l, l, 255};
      lightmap = create_lightmap_texture(gpu().device, 1, 1, bytes);
    }
    BindGroupPtr textures = surface_bind_group(gpu(), solid({c.texel, c.texel, c.texel, 255}), lightmap);
    auto image = render_pass(gpu(), 2, 2, {0, 0, 1, 1}, [&](RenderPass& pass) {
      draw(pass, gpu().scene_pipeline, textures,
           scene_quad(kFullClip, 0.5f, kFullUv, {c.color, c.color, c.color}));
    });
    const uint8_t v = linear_to_srgb(c.expected_linear);
    EXPECT_TRUE(pixel_near(pixel_at(image, 2, 1, 1), {v, v, v, 255}));
  }
}

TEST_F(ScenePipelineTest, OpaqueCutsOutTexelsBelowHalfAlpha) {
  // Left texel alpha 127 (cut out), right texel alpha 128 (drawn opaque).
  const uint8_t texels[] = {255, 0, 0, 127, 0, 255, 0, 128};
  // The halves are 127 / 255 = 0.498 and 128 / 255 = 0.502, the two bytes on either side of one
  // half. Two texels across two pixels put each sample on a texel centre, so filtering does not
  // mix the alphas.
  BindGroupPtr textures =
      surface_bind_group(gpu(), create_texture_rgba(gpu(), 2, 1, texels), white_lightmap());
  auto image = render_pass(gpu(), 2, 1, {0, 0, 1, 1}, [&](RenderPass& pass) {
    draw(pass, gpu().scene_pipeline, textures, scene_quad(kFullClip, 0.5f, kFullUv, kFullLight));
  });
  // The cut-out pixel keeps the blue clear colour, not the red of its texel. Each channel is 0 or
  // 255, which allows a tolerance of 0.
  EXPECT_TRUE(pixel_near(pixel_at(image, 2, 0, 0), {0, 0, 255, 255}, 0));
  EXPECT_TRUE(pixel_near(pixel_at(image, 2, 1, 0), {0, 255, 0, 255}, 0));
}

TEST_F(ScenePipelineTest, AlphaPipelineBlendsByTexelAlphaWithoutCutOut) {
  const double background = 0.2;  // linear red of the clear colour
  // The clear colour is rounded to a byte in the target before blending reads it, so the
  // expectation starts from that rounded value and not from 0.2 itself.
  const double stored_background = srgb_to_linear(linear_to_srgb(background));
  // Alpha 51 is 0.2, well below the opaque pipeline's threshold; a cut-out here would leave the
  // bare background.
  for (uint8_t alpha : {uint8_t{128}, uint8_t{51}}) {
    SCOPED_TRACE(int{alpha});
    BindGroupPtr textures = surface_bind_group(gpu(), solid({255, 255, 255, alpha}), white_lightmap());
    auto image = render_pass(gpu(), 1, 1, {background, 0, 0, 1}, [&](RenderPass& pass) {
      draw(pass, gpu().scene_alpha_pipeline, textures,
           scene_quad(kFullClip, 0.5f, kFullUv, kFullLight));
    });
    const double a = alpha / 255.0;
    // For alpha 51 red is about 0.2 + 0.2 x 0.8 = 0.36, while green and blue, with nothing behind
    // them, are 0.2.
    const uint8_t r = linear_to_srgb(a + stored_background * (1 - a));
    const uint8_t gb = linear_to_srgb(a);
    EXPECT_TRUE(pixel_near(pixel_at(image, 1, 0, 0), {r, gb, gb, 255}));
  }
}

TEST_F(ScenePipelineTest, BlendPipelineWeighsByLightmapRedAndDoublesVertexColour) {
  const uint8_t weight_bytes[] = {64, 255, 255, 255};  // only red is the weight
  // The texel alpha is 0, so the quad would vanish if this pipeline weighed by it.
  BindGroupPtr textures = surface_bind_group(gpu(), solid({255, 255, 255, 0}),
                                             create_lightmap_texture(gpu().device, 1, 1, weight_bytes));
  auto image = render_pass(gpu(), 1, 1, {0, 0, 0, 1}, [&](RenderPass& pass) {
    draw(pass, gpu().scene_blend_pipeline, textures,
         scene_quad(kFullClip, 0.5f, kFullUv, {0.25f, 0.25f, 0.25f}));
  });
  // Vertex colour 0.25 doubled is 0.5; weighed by 64 / 255 over black it gives about 0.125.
  // Reading another lightmap channel would give 0.5.
  const uint8_t v = linear_to_srgb(0.5 * 64.0 / 255.0);
  EXPECT_TRUE(pixel_near(pixel_at(image, 1, 0, 0), {v, v, v, 255}));
}

TEST_F(ScenePipelineTest, OpaqueTestsLessAndTranslucentTestsLessOrEqual) {
  BindGroupPtr red = surface_bind_group(gpu(), solid({255, 0, 0, 255}), white_lightmap());
  BindGroupPtr green = surface_bind_group(gpu(), solid({0, 255, 0, 255}), white_lightmap());
  BindGroupPtr blue = surface_bind_group(gpu(), solid({0, 0, 255, 255}), white_lightmap());
  // Clip x runs from -1 to 1, so these thirds each cover one pixel of the three-pixel target.
  const Rect left{-1.0f, 1.0f, -1.0f / 3.0f, -1.0f};
  const Rect middle{-1.0f / 3.0f, 1.0f, 1.0f / 3.0f, -1.0f};
  const Rect right{1.0f / 3.0f, 1.0f, 1.0f, -1.0f};
  auto image = render_pass(gpu(), 3, 1, {0, 0, 0, 1}, [&](RenderPass& pass) {
    // This draw must come first: it puts depth 0.5 under all three pixels, and the later draws are
    // tested against it.
    draw(pass, gpu().scene_pipeline, red, scene_quad(kFullClip, 0.5f, kFullUv, kFullLight));
    // Equal depth: the opaque pipeline's "less" rejects it.
    draw(pass, gpu().scene_pipeline, green, scene_quad(left, 0.5f, kFullUv, kFullLight));
    // Nearer: accepted.
    draw(pass, gpu().scene_pipeline, green, scene_quad(middle, 0.25f, kFullUv, kFullLight));
    // Equal depth: the translucent pipelines' "less or equal" accepts it.
    draw(pass, gpu().scene_alpha_pipeline, blue, scene_quad(right, 0.5f, kFullUv, kFullLight));
  });
  EXPECT_TRUE(pixel_near(pixel_at(image, 3, 0, 0), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(pixel_near(pixel_at(image, 3, 1, 0), {0, 255, 0, 255}, 0));
  // The blue quad's alpha is 255, so blending replaces the red entirely and the exact comparison
  // holds.
  EXPECT_TRUE(pixel_near(pixel_at(image, 3, 2, 0), {0, 0, 255, 255}, 0));
}

}  // namespace
}  // namespace qv7::render::gpu_test
