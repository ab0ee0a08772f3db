// The light grid and the light reaching a point, for lighting live actors.

#include <gtest/gtest.h>

#include <limits>

#include "render/light_set.h"
#include "support/vec3_near.h"

namespace qv7::render {
namespace {

SceneLight point_light(float x, float y, float z, float radius, core::Vec3 color) {
  return {.directional = 0, .location = {x, y, z}, .color = color, .radius = radius};
}

SceneLight sun(core::Vec3 color) {
  return {.directional = 1, .direction = {0, 0, -1}, .color = color};
}

void expect_vec_near(const core::Vec3& actual, const core::Vec3& expected) {
  testing::expect_vec3_near(actual, expected, 1e-6f);
}

// Cells come from rounding down, so a radius of 600 about the origin touches cells -2 to 1 on both
// axes, 4 x 4 = 16 in all. The sun has no place and goes to sun_lights. The grid names lights by
// position, 0 and 1, not by their keys 7 and 9.
TEST(LightGridTest, PointLightsListTheCellsOfTheirBoundingSquare) {
  LightSet lights;
  lights.actor_lights[7] = point_light(0, 0, 0, 600, {1, 1, 1});
  lights.actor_lights[9] = sun({1, 1, 1});
  const LightGrid grid = build_light_grid(lights);
  EXPECT_EQ(grid.sun_lights, std::vector<uint32_t>{1});
  EXPECT_EQ(grid.cells.size(), 16u);
  for (int cx = -2; cx <= 1; ++cx) {
    for (int cy = -2; cy <= 1; ++cy) {
      ASSERT_TRUE(grid.cells.contains({cx, cy})) << cx << "," << cy;
      EXPECT_EQ(grid.cells.at({cx, cy}), std::vector<uint32_t>{0});
    }
  }
  // Rounding toward zero would put -1 in cell 0. A plain cast of NaN or 1e30 to an integer is
  // undefined in C++, so these inputs have fixed results.
  EXPECT_EQ(light_cell_of(-1.0f), -1);
  EXPECT_EQ(light_cell_of(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(light_cell_of(1e30f), std::numeric_limits<int32_t>::max());
}

TEST(LightGridTest, LightAtPointAddsAmbientHalfSunsAndFadingPointLights) {
  LightSet lights;
  lights.mean_ambient = {0.1f, 0.2f, 0.3f};
  expect_vec_near(lights_near_point(lights, {0, 0, 0}), {0.1f, 0.2f, 0.3f});

  // The grid stays with a set once a query has built it, so this case starts from a fresh set.
  LightSet lit;
  lit.mean_ambient = {0.1f, 0.1f, 0.1f};
  // Half of this sun on the ambient gives 0.1 + 0.4 / 2 = 0.3 in red and 0.1 + 0.2 / 2 = 0.2 in
  // green.
  lit.actor_lights[1] = sun({0.4f, 0.2f, 0.0f});
  lit.actor_lights[2] = point_light(1000, 1000, 0, 100, {1, 1, 1});
  // Far from the point light: ambient and half the sun.
  expect_vec_near(lights_near_point(lit, {-5000, 0, 0}), {0.3f, 0.2f, 0.1f});
  // At the light: its full colour; at its radius: nothing.
  expect_vec_near(lights_near_point(lit, {1000, 1000, 0}), {1.3f, 1.2f, 1.1f});
  expect_vec_near(lights_near_point(lit, {1000, 1000, 100}), {0.3f, 0.2f, 0.1f});
  // Half way: 1 - 0.25.
  expect_vec_near(lights_near_point(lit, {1050, 1000, 0}), {1.05f, 0.95f, 0.85f});
  // The grid is built once and kept.
  ASSERT_TRUE(lit.light_grid);
  const LightGrid* first = lit.light_grid.get();
  lights_near_point(lit, {0, 0, 0});
  EXPECT_EQ(lit.light_grid.get(), first);
}

TEST(LightGridTest, AHugeRadiusIsTestedEverywhereInsteadOfGridded) {
  LightSet lights;
  // The point queried below is about 1.41e6 away, and 1 - (1.41e6 / 1e9)^2 is about 0.999998,
  // hence the bound of 0.99.
  lights.actor_lights[0] = point_light(0, 0, 0, 1e9f, {1, 0, 0});
  const LightGrid grid = build_light_grid(lights);
  EXPECT_TRUE(grid.cells.empty());
  EXPECT_EQ(grid.wide_lights, std::vector<uint32_t>{0});
  EXPECT_GT(lights_near_point(lights, {1e6f, -1e6f, 0}).x, 0.99f);
}

}  // namespace
}  // namespace qv7::render
