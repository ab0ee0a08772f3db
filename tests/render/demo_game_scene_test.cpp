// The demo game's map builds into a full static scene: every BSP face and
// every static-mesh actor drawn with its texture, the player start and the
// sky zone found, no texture missing.

#include <gtest/gtest.h>

#include <array>
#include <cstddef>

#include "assets/loader.h"
#include "package/set.h"
#include "render/loader_scene_assets.h"
#include "support/demo_game.h"
#include "support/demo_game_parts.h"
#include "support/temp_dir.h"

namespace qv7::render {
namespace {

TEST(DemoGameScene, ShotSceneHoldsTheWholeRoom) {
  testing::TempDir dir;
  ASSERT_TRUE(testing::write_demo_game(dir.path()));
  auto set = package::package_set_open(dir.path(), std::string_view("int"));
  ASSERT_TRUE(set.ok()) << set.error().text();
  auto map = package::package_set_load(*set, "Demo");
  ASSERT_TRUE(map.ok());
  assets::Loader loader(*set);
  const Scene scene = build_scene_for_view(loader, *map);

  EXPECT_EQ(scene.stats.bsp_triangles, 24u);  // twelve quads: the room and the sky box
  EXPECT_EQ(scene.stats.static_meshes, 12u);  // ten props, the lift and the floating prop
  EXPECT_GT(scene.stats.mesh_triangles, 100u);
  EXPECT_EQ(scene.stats.missing_textures, 0u);
  EXPECT_EQ(scene.textures.size(), 6u);  // every texture of the texture package
  ASSERT_EQ(scene.player_starts.size(), 2u);  // PlayerStart0 first, then SmartStart0
  EXPECT_EQ(scene.player_starts[0].location, (std::array<float, 3>{-440, -340, 90}));
  ASSERT_TRUE(scene.sky_zone.has_value());
  EXPECT_EQ(*scene.sky_zone, testing::demo::kSkyCentre);
  std::size_t sky_batches = 0;
  for (const SceneBatch& b : scene.batches) sky_batches += b.sky ? 1 : 0;
  EXPECT_EQ(sky_batches, 1u);
  EXPECT_TRUE(scene.lightmaps.empty());  // shot scenes are unlit
}

}  // namespace
}  // namespace qv7::render
