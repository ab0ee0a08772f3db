// The demo map's level model as a collision world: the room is closed,
// solid outside and empty inside, so traces from the player start stop at
// its walls.

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "assets/level.h"
#include "assets/loader.h"
#include "package/set.h"
#include "support/demo_game.h"
#include "support/temp_dir.h"
#include "world/collision/collision_switch_scope.h"
#include "world/collision/collision_trace.h"
#include "world/collision/sweep_tests.h"

namespace qv7::world {
namespace {

class DemoMapCollisionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::TempDir dir;
    ASSERT_TRUE(testing::write_demo_game(dir.path()));
    auto set = package::package_set_open(dir.path(), std::string_view("int"));
    ASSERT_TRUE(set.ok()) << set.error().text();
    auto map = package::package_set_load(*set, testing::kDemoMapPackage);
    ASSERT_TRUE(map.ok()) << map.error().text();
    assets::Loader loader(*set);
    const assets::Asset level_asset = assets::load_asset(loader, *map, 0);
    const assets::LevelData* level = assets::native_as<assets::LevelData>(level_asset);
    ASSERT_NE(level, nullptr);
    ASSERT_GT(level->model, 0);
    const assets::Asset model_asset = assets::load_asset(loader, *map, static_cast<std::size_t>(level->model - 1));
    const assets::BspModel* model = assets::native_as<assets::BspModel>(model_asset);
    ASSERT_NE(model, nullptr);
    model_ = new SharedBspModel(model_asset, model);
  }
  static void TearDownTestSuite() {
    delete model_;
    model_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(model_, nullptr); }

  static SharedBspModel* model_;
  CollisionSwitchScope switches_;
};
SharedBspModel* DemoMapCollisionTest::model_ = nullptr;

const Vec3 kPlayerStart{-440, -340, 90};

TEST_F(DemoMapCollisionTest, TracesFromThePlayerStartStopAtTheEastWall) {
  const CollisionWorld world = new_collision_world(*model_);
  struct Case {
    Vec3 extent;
    float stop_x;
  };
  // The far-side split keeps 1/32 off the wall, the pull-back another 1/32.
  for (const Case& c : {Case{{0, 0, 0}, 512 - 1.0f / 16}, Case{{25, 25, 44}, 512 - 25 - 1.0f / 16}}) {
    const TraceHit hit = collision_trace(world, kPlayerStart, {1000, -340, 90}, c.extent, std::nullopt, true);
    ASSERT_EQ(hit.kind, kHitLevel);
    EXPECT_NEAR(hit.location.x, c.stop_x, 1e-3f);
    EXPECT_NEAR(hit.location.y, -340, 1e-3f);
    EXPECT_NEAR(hit.location.z, 90, 1e-3f);
    EXPECT_NEAR(hit.normal.x, -1, 1e-6f);
    EXPECT_NEAR(hit.normal.y, 0, 1e-6f);
    EXPECT_NEAR(hit.normal.z, 0, 1e-6f);
  }
  // Inside the room nothing is in the way.
  EXPECT_FALSE(collision_trace(world, kPlayerStart, {300, 200, 200}, {25, 25, 44}, std::nullopt, true).hit());
}

TEST_F(DemoMapCollisionTest, TheRoomIsEmptyAndItsOutsideSolid) {
  EXPECT_FALSE(bsp_point_inside((*model_)->nodes, {0, 0, 100}));
  EXPECT_TRUE(bsp_point_inside((*model_)->nodes, {0, 0, -50}));
  EXPECT_TRUE(bsp_point_inside((*model_)->nodes, {600, 0, 100}));
  EXPECT_TRUE(bsp_point_inside((*model_)->nodes, {0, 0, 1000}));  // between the room and the sky box
}

}  // namespace
}  // namespace qv7::world
