// Golden images of small hand-made scenes drawn by the scene renderer: where
// geometry lands, lightmaps, the alpha cut-out, blending, the sky pass and
// the fallbacks. Colours are compared per channel with a small tolerance.

#include <gtest/gtest.h>

#include "gpu_fixture.h"
#include "render/scene_renderer.h"

namespace qv7::render::gpu_test {
namespace {

constexpr uint32_t kSide = 64;
// The camera at the origin looks along +X; +Y is to the right, +Z up. With
// a 90 degree field a quad at distance 100 spanning -50..50 covers the
// middle half of a square image.
const Camera kCamera{.fov = 90.0f};

TextureKey key(uint64_t index) { return {"textures", index}; }

SharedTextureImage image(uint32_t width, uint32_t height, std::vector<uint8_t> rgba,
                         bool translucent = false) {
  auto made = std::make_shared<TextureImage>();
  made->rgba = std::move(rgba);
  made->width = width;
  made->height = height;
  made->translucent = translucent;
  return made;
}

// A quad facing the camera at distance `x`, spanning y0..y1 (left to right)
// and z0..z1 (bottom to top); texture u runs with y and v downwards.
SceneBatch quad(float x, float y0, float y1, float z0, float z1, std::optional<TextureKey> texture,
                float light = kUnlitVertexColor) {
  SceneBatch batch;
  batch.texture = std::move(texture);
  const float c[3] = {light, light, light};
  auto vertex = [&](float y, float z, float u, float v) {
    return SceneVertex{{x, y, z}, {u, v}, {u, v}, {c[0], c[1], c[2]}};
  };
  batch.vertices = {vertex(y0, z1, 0, 0), vertex(y1, z1, 1, 0), vertex(y1, z0, 1, 1),
                    vertex(y0, z0, 0, 1)};
  batch.indices = {0, 1, 2, 0, 2, 3};
  return batch;
}

class SceneRenderTest : public GpuTest {
 protected:
  std::vector<uint8_t> render(const Scene& scene, const Camera& camera = kCamera) {
    return render_to_image(gpu(), scene, camera, kSide, kSide);
  }
  std::array<uint8_t, 4> at(const std::vector<uint8_t>& pixels, uint32_t x, uint32_t y) {
    return pixel_at(pixels, kSide, x, y);
  }
};

TEST_F(SceneRenderTest, ATexturedQuadSeenHeadOnLandsWhereTheProjectionSays) {
  Scene scene;
  // Quadrants of 8 x 8 texels, so that filtering inside each stays pure.
  std::vector<uint8_t> quadrants;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const std::array<uint8_t, 4> texel = y < 8 ? (x < 8 ? std::array<uint8_t, 4>{255, 0, 0, 255}
                                                          : std::array<uint8_t, 4>{0, 255, 0, 255})
                                                 : (x < 8 ? std::array<uint8_t, 4>{0, 0, 255, 255}
                                                          : std::array<uint8_t, 4>{255, 255, 255, 255});
      quadrants.insert(quadrants.end(), texel.begin(), texel.end());
    }
  }
  scene.textures[key(1)] = image(16, 16, quadrants);
  scene.batches.push_back(quad(100, -50, 50, -50, 50, key(1)));
  const auto pixels = render(scene);
  EXPECT_TRUE(pixel_near(at(pixels, 24, 24), {255, 0, 0, 255}, 2));
  EXPECT_TRUE(pixel_near(at(pixels, 40, 24), {0, 255, 0, 255}, 2));
  EXPECT_TRUE(pixel_near(at(pixels, 24, 40), {0, 0, 255, 255}, 2));
  EXPECT_TRUE(pixel_near(at(pixels, 40, 40), {255, 255, 255, 255}, 2));
  // The edges of the quad at a quarter of the image (the texture repeats, so
  // the outermost pixels mix in texels of the far side).
  EXPECT_TRUE(pixel_near(at(pixels, 15, 32), {0, 0, 0, 255}, 0));
  EXPECT_TRUE(pixel_near(at(pixels, 17, 20), {255, 0, 0, 255}, 2));
  EXPECT_TRUE(pixel_near(at(pixels, 46, 44), {255, 255, 255, 255}, 2));
  EXPECT_TRUE(pixel_near(at(pixels, 48, 32), {0, 0, 0, 255}, 0));
  EXPECT_TRUE(pixel_near(at(pixels, 32, 15), {0, 0, 0, 255}, 0));
}

TEST_F(SceneRenderTest, LightmappedSurfacesTakeTheirPageAndUnlitOnesTheNeutralLight) {
  Scene scene;
  scene.textures[key(1)] = image(1, 1, {255, 255, 255, 255});
  // Lightmap byte 64 is light 0.5 after doubling: half the texel's linear value.
  std::vector<uint8_t> page(4 * 4, 64);
  scene.lightmaps.push_back(image(2, 2, page));
  SceneBatch lit = quad(100, -50, 0, -50, 50, key(1));
  lit.lightmap = 0;
  SceneBatch out_of_range = quad(100, 0, 50, -50, 50, key(1));
  out_of_range.lightmap = 5;
  scene.batches = {lit, out_of_range};
  const auto pixels = render(scene);
  const uint8_t half = linear_to_srgb(64.0 / 255.0 * 0.5 * 4.0);
  EXPECT_TRUE(pixel_near(at(pixels, 24, 32), {half, half, half, 255}, 2));
  EXPECT_TRUE(pixel_near(at(pixels, 40, 32), {255, 255, 255, 255}, 2));
}

TEST_F(SceneRenderTest, MaskedTexelsAreDiscardedAndTranslucentOnesBlend) {
  Scene scene;
  scene.textures[key(1)] = image(1, 1, {0, 0, 255, 255});
  scene.textures[key(2)] = image(2, 1, {255, 255, 255, 0, 255, 255, 255, 255});
  scene.textures[key(3)] = image(1, 1, {255, 0, 0, 128}, true);
  scene.batches = {quad(200, -100, 100, -100, 100, key(1)),  // far blue wall
                   quad(100, -50, 50, 0, 50, key(2)),        // cut out on its left half
                   quad(100, -50, 50, -50, 0, key(3))};      // half-transparent red
  const auto pixels = render(scene);
  EXPECT_TRUE(pixel_near(at(pixels, 24, 24), {0, 0, 255, 255}, 2));
  EXPECT_TRUE(pixel_near(at(pixels, 40, 24), {255, 255, 255, 255}, 2));
  const double a = 128.0 / 255.0;
  const uint8_t red = linear_to_srgb(a);
  const uint8_t blue = linear_to_srgb(1.0 - a);
  EXPECT_TRUE(pixel_near(at(pixels, 32, 40), {red, 0, blue, 255}, 2));
}

TEST_F(SceneRenderTest, TheSkyPassDrawsBehindTheLevelFromTheSkyZone) {
  Scene scene;
  scene.textures[key(1)] = image(1, 1, {0, 0, 255, 255});
  scene.textures[key(2)] = image(1, 1, {255, 255, 0, 255});
  SceneBatch sky = quad(10100, -1000, 1000, 9000, 11000, key(1));
  sky.sky = true;
  // Level geometry far behind where the sky appears still covers it.
  scene.batches = {sky, quad(5000, -2500, 2500, -2500, 2500, key(2))};
  scene.sky_zone = std::array<float, 3>{10000, 0, 10000};
  auto pixels = render(scene);
  EXPECT_TRUE(pixel_near(at(pixels, 2, 2), {0, 0, 255, 255}, 2));
  EXPECT_TRUE(pixel_near(at(pixels, 32, 32), {255, 255, 0, 255}, 2));

  // Without a sky zone the sky batches are not drawn at all.
  scene.sky_zone.reset();
  pixels = render(scene);
  EXPECT_TRUE(pixel_near(at(pixels, 2, 2), {0, 0, 0, 255}, 0));
  EXPECT_TRUE(pixel_near(at(pixels, 32, 32), {255, 255, 0, 255}, 2));
}

TEST_F(SceneRenderTest, MissingTexturesFallBackToGreyAndEmptyBatchesAreLeftOut) {
  Scene scene;
  SceneBatch empty = quad(100, -50, 50, -50, 50, key(1));
  empty.indices.clear();
  // A texture the GPU could not take is drawn like a missing one.
  scene.textures[key(2)] = image(1, 1, {1, 2, 3});
  scene.batches = {empty, quad(100, -50, 0, -50, 50, key(9)), quad(100, 0, 50, -50, 50, key(2))};
  const SceneRenderer renderer = scene_renderer_new(gpu(), scene);
  EXPECT_EQ(renderer.batches.size(), 2u);
  const auto pixels = render(scene);
  // Grey 200 under light 1.0 (the neutral lightmap's 128 / 255 doubled twice).
  const uint8_t grey = linear_to_srgb(srgb_to_linear(200) * 4.0 * 0.5 * 128.0 / 255.0);
  EXPECT_TRUE(pixel_near(at(pixels, 24, 32), {grey, grey, grey, 255}, 2));
  EXPECT_TRUE(pixel_near(at(pixels, 40, 32), {grey, grey, grey, 255}, 2));
}

// A pipeline is made by the driver at its first bind, and a pass binds only
// the kinds it has batches of, so a shot makes no pipeline it never draws
// with. Each case opens its own Gpu over the shared device: the other tests'
// draws have made the shared one's pipelines.
TEST_F(SceneRenderTest, OnlyTheKindsAPassDrawsMakeTheirPipelines) {
  struct Case {
    const char* name;
    std::vector<SceneBatch> batches;
    bool opaque, blend, alpha;
  };
  SceneBatch sky_alpha = quad(100, -50, 50, -50, 50, key(2));
  sky_alpha.sky = true;
  SceneBatch terrain_layer = quad(100, -50, 50, -50, 50, key(1));
  terrain_layer.alpha_texture = key(1);
  const Case cases[] = {
      {"empty scene", {}, false, false, false},
      {"opaque only", {quad(100, -50, 50, -50, 50, key(1))}, true, false, false},
      {"translucent only", {quad(100, -50, 50, -50, 50, key(2))}, false, false, true},
      // Sky batches are drawn only from a sky zone; this scene has none.
      {"sky batch without a sky zone", {sky_alpha}, false, false, false},
      {"terrain layer", {terrain_layer}, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gpu fresh = open_gpu_device(gpu().device, gpu().color_format);
    Scene scene;
    scene.textures[key(1)] = image(1, 1, {255, 255, 255, 255});
    scene.textures[key(2)] = image(1, 1, {255, 0, 0, 128}, true);
    scene.batches = c.batches;
    render_to_image(fresh, scene, kCamera, kSide, kSide);
    EXPECT_EQ(fresh.scene_pipeline->made(), c.opaque);
    EXPECT_EQ(fresh.scene_blend_pipeline->made(), c.blend);
    EXPECT_EQ(fresh.scene_alpha_pipeline->made(), c.alpha);
  }
}

}  // namespace
}  // namespace qv7::render::gpu_test
