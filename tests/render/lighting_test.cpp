// Baking lightmap pages from shadow bitmaps, and the light model.

#include <gtest/gtest.h>

#include "render/lighting.h"
#include "support/scoped_env.h"

namespace qv7::render {
namespace {

using assets::BspModel;
using assets::LightmapBitmap;
using assets::ModelLightmap;

// The page is stored row by row with four bytes a texel, so (10, 20) starts at byte (20 * 512 +
// 10) * 4 = 41000. The coordinates are not checked and must lie on the page.
std::array<uint8_t, 4> texel(const SharedTextureImage& image, int x, int y) {
  const size_t at = (static_cast<size_t>(y) * kLightmapPageSide + x) * 4;
  return {image->rgba[at], image->rgba[at + 1], image->rgba[at + 2], image->rgba[at + 3]};
}

// One surface facing +Z in zone 1, one 4 x 2 lightmap at page texel (10, 20)
// lying in the plane z = 0 from (0, 0) with one world unit per texel.
BspModel one_lightmap_model() {
  BspModel model;
  model.vectors = {{0, 0, 1}};
  model.surfaces.resize(1);
  model.surfaces[0].normal = 0;
  model.zones.resize(2);
  model.zones[1].actor = 6;  // zone actor: export 5
  // The node ties surface 0 to zone 1. The zone's actor reference 6 is one more than its export
  // index, which is how the surface's ambient is found under key 5 of zone_ambients.
  assets::BspNode node;
  node.surface = 0;
  node.zone0 = 0;
  node.zone1 = 1;
  model.nodes = {node};
  ModelLightmap lm;
  lm.surface = 0;
  lm.offset = {10, 20};
  lm.size = {4, 2};
  lm.base = {0, 0, 0};
  lm.axis_x = {1, 0, 0};
  lm.axis_y = {0, 1, 0};
  model.lightmaps = {lm};
  model.pages.resize(1);
  // Pages name their lightmaps by index into model.lightmaps.
  model.pages[0].lightmaps = {0};
  return model;
}

// Every texel of the lightmap reached: 4 bits in each of two rows.
LightmapBitmap full_bitmap(int32_t light_ref) {
  // The light reference is one more than the key in actor_lights, and 0 means no light. Bits run
  // from the lowest up: 0x01 is the first texel of a row and 0x08 the fourth.
  LightmapBitmap bitmap;
  bitmap.light = light_ref;
  bitmap.size = {4, 2};
  bitmap.word_a = 1;  // stride
  bitmap.bits = {0x0F, 0x0F};
  return bitmap;
}

// The light falls head-on onto a surface facing +Z, so the angle factor is 1 and the strength
// arrives unchanged.
SceneLight overhead_sun(float strength) {
  return {.directional = 1, .direction = {0, 0, -1}, .color = {strength, strength, strength}};
}

TEST(LightingTest, NoPagesGiveNoImagesAndOutOfRangeLightmapsABlackPage) {
  BspModel model = one_lightmap_model();
  model.pages.clear();
  EXPECT_TRUE(compute_lighting(model, LightSet{}).empty());

  model.pages.resize(1);
  // Both indices fall outside the model's single lightmap and are skipped, which leaves the page
  // black with full alpha.
  model.pages[0].lightmaps = {-1, 5};
  const auto images = compute_lighting(model, LightSet{});
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0]->width, 512u);
  EXPECT_EQ(images[0]->height, 512u);
  EXPECT_FALSE(images[0]->masked || images[0]->translucent);
  EXPECT_EQ(texel(images[0], 10, 20), (std::array<uint8_t, 4>{0, 0, 0, 255}));
}

TEST(LightingTest, UnreachedTexelsHoldTheirZoneAmbientOrTheMeanAmbient) {
  BspModel model = one_lightmap_model();
  LightSet lights;
  lights.mean_ambient = {0.2f, 0.2f, 0.2f};
  // A light value v is stored as v * 127.5 with the fraction dropped: 1.0 gives 127, 0.5 gives 63
  // and the mean ambient's 0.2 gives 25. Key 5 is the actor of zone 1.
  lights.zone_ambients[5] = {1.0f, 0.5f, 0.0f};
  auto image = compute_lighting(model, lights)[0];
  EXPECT_EQ(texel(image, 10, 20), (std::array<uint8_t, 4>{127, 63, 0, 255}));
  EXPECT_EQ(texel(image, 13, 21), (std::array<uint8_t, 4>{127, 63, 0, 255}));
  EXPECT_EQ(texel(image, 14, 21), (std::array<uint8_t, 4>{0, 0, 0, 255}));  // not covered

  lights.zone_ambients.clear();
  image = compute_lighting(model, lights)[0];
  EXPECT_EQ(texel(image, 11, 20), (std::array<uint8_t, 4>{25, 25, 25, 255}));
}

TEST(LightingTest, SetBitsLetTheirLightThroughAndSaturateAtTwo) {
  BspModel model = one_lightmap_model();
  LightmapBitmap bitmap = full_bitmap(4);  // light key 3
  bitmap.bits = {0x01, 0x08};              // texels (0, 0) and (3, 1)
  // References 0 and 99 match no light here. Their bitmaps have the bit of texel (1, 0) set, yet
  // that texel stays black below.
  model.lightmaps[0].bitmaps = {bitmap, full_bitmap(0), full_bitmap(99)};
  LightSet lights;
  lights.actor_lights[3] = overhead_sun(1.0f);
  auto image = compute_lighting(model, lights)[0];
  EXPECT_EQ(texel(image, 10, 20)[0], 127);
  EXPECT_EQ(texel(image, 13, 21)[0], 127);
  EXPECT_EQ(texel(image, 11, 20)[0], 0);

  // The sum is cut off at 2 before it is stored, so 2.5 gives 255 and does not wrap round in the
  // byte.
  lights.actor_lights[3] = overhead_sun(2.5f);
  image = compute_lighting(model, lights)[0];
  EXPECT_EQ(texel(image, 10, 20)[0], 255);
}

TEST(LightingTest, BitsPastTheEndOfTheBitmapDoNotLight) {
  BspModel model = one_lightmap_model();
  LightmapBitmap bitmap = full_bitmap(1);
  // With a stride of 1 the second row would be read from byte 1, which does not exist. Such texels
  // count as not reached.
  bitmap.bits = {0x0F};  // the second row's byte is missing
  model.lightmaps[0].bitmaps = {bitmap};
  LightSet lights;
  lights.actor_lights[0] = overhead_sun(1.0f);
  const auto image = compute_lighting(model, lights)[0];
  EXPECT_EQ(texel(image, 12, 20)[0], 127);
  EXPECT_EQ(texel(image, 12, 21)[0], 0);
}

TEST(LightingTest, LaterLightmapsOfAPageWinAndTexelsOffThePageAreDropped) {
  BspModel model = one_lightmap_model();
  ModelLightmap second = model.lightmaps[0];
  second.offset = {12, 20};
  second.bitmaps = {full_bitmap(1)};
  ModelLightmap edge = model.lightmaps[0];
  // This lightmap covers x 510 to 513 and y -1 to 0. Its first row lies above the page, and
  // columns 512 and 513 must be dropped because in a row-by-row buffer they would land at the
  // start of the next row.
  edge.offset = {510, -1};
  edge.bitmaps = {full_bitmap(1)};
  model.lightmaps.push_back(second);
  model.lightmaps.push_back(edge);
  // The order of this list decides overlaps. Texels 12 and 13 of row 20 belong to the first two
  // lightmaps, and the later one replaces the earlier value instead of adding to it.
  model.pages[0].lightmaps = {0, 1, 2};
  LightSet lights;
  lights.actor_lights[0] = overhead_sun(1.0f);
  const auto image = compute_lighting(model, lights)[0];
  EXPECT_EQ(texel(image, 11, 20)[0], 0);    // the first lightmap alone
  EXPECT_EQ(texel(image, 12, 20)[0], 127);  // overwritten by the second
  EXPECT_EQ(texel(image, 510, 0)[0], 127);  // the edge lightmap's second row
  EXPECT_EQ(texel(image, 511, 0)[0], 127);
}

TEST(LightingTest, LightContributionFollowsAngleAndDistance) {
  const core::Vec3 up{0, 0, 1};
  // A direction at right angles to the normal gives a cosine of 0, and light from behind gives a
  // negative one, which is cut off at 0 so that it cannot darken the surface.
  const SceneLight sideways{.directional = 1, .direction = {1, 0, 0}, .color = {1, 1, 1}};
  const SceneLight from_below{.directional = 1, .direction = {0, 0, 1}, .color = {1, 1, 1}};
  EXPECT_EQ(light_contribution(sideways, {}, up).x, 0.0f);
  EXPECT_EQ(light_contribution(from_below, {}, up).x, 0.0f);
  EXPECT_EQ(light_contribution(overhead_sun(0.5f), {}, up).x, 0.5f);

  // The fade is 1 - (distance / radius)^2. From the origin the light is 10 away, so 1 - (10 /
  // 20)^2 = 0.75, with the angle factor at 1.
  const SceneLight point{.location = {0, 0, 10}, .color = {1, 1, 1}, .radius = 20};
  EXPECT_EQ(light_contribution(point, {0, 0, -10}, up).x, 0.0f);  // exactly at the radius
  EXPECT_FLOAT_EQ(light_contribution(point, {0, 0, 0}, up).x, 0.75f);
  // Closer than 0.001 the angle no longer matters.
  EXPECT_FLOAT_EQ(light_contribution(point, {0, 0, 10.0005f}, up).x,
                  1.0f - (0.0005f / 20) * (0.0005f / 20));
  EXPECT_EQ(light_contribution(point, {0, 0, 0}, {0, 0, -1}).x, 0.0f);
}

TEST(LightingTest, DebugSwitchPrintsStatisticsAndLightmapsNearThePoint) {
  BspModel model = one_lightmap_model();
  model.surfaces[0].flags = 0x400000;
  model.lightmaps[0].bitmaps = {full_bitmap(4), full_bitmap(0)};
  LightSet lights;
  lights.mean_ambient = {0.5f, 0.25f, 1.0f};
  lights.actor_lights[3] = overhead_sun(1.0f);
  testing::ScopedEnv debug("QV7_LIGHT_DEBUG", "");
  // Spaces around the numbers and a field that is not a number do not stop the lightmap at the
  // origin from being reported.
  testing::ScopedEnv at("QV7_LIGHT_AT", " 1, 1 ,x, 30");
  ::testing::internal::CaptureStderr();
  (void)compute_lighting(model, lights);
  // The whole of stderr is compared, so a changed word, number format or extra line fails here.
  // The bitmap with reference 0 counts as unmatched but is still listed, with its 8 set bits.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "lighting: 1 lights (1 suns), ambient Vec3(0.5, 0.25, 1.0); bitmaps: 1 matched to 1 "
            "lights, 1 unmatched\n"
            "  sun bitmaps 1: 8 of 8 texels lit\n"
            "  lightmap 0 surf 0 flags 0x400000 normal Some(Vec3 { x: 0.0, y: 0.0, z: 1.0 }) base "
            "Vec3(0.0, 0.0, 0.0) size [4, 2] bitmaps:\n"
            "    light Some(3) sun true bits 8/8 size [4, 2] min [0, 0] max [0, 0]\n"
            "    light None sun false bits 8/8 size [4, 2] min [0, 0] max [0, 0]\n");
}

}  // namespace
}  // namespace qv7::render
