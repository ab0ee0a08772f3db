// The demo map's level model as a collision world: the room is closed,
// solid outside and empty inside, so traces from the player start stop at
// its walls. Then the whole level through the collision build.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "assets/level.h"
#include "assets/loader.h"
#include "package/set.h"
#include "support/demo_game.h"
#include "support/temp_dir.h"
#include "support/world_kit/world_kit.h"
#include "world/collision/collision_switch_scope.h"
#include "world/collision/level_collision.h"
#include "world/collision/collision_trace.h"
#include "world/collision/sweep_tests.h"
#include "world/lib/level_objects.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {
namespace {

// Loading the map is costly next to a trace, so the model is read once for the suite and held in a
// static pointer. The tests only read it, and each builds its own world from it.
class DemoMapCollisionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The directory object lives only as long as this function, so whatever the tests need has to
    // be loaded into model_ before it returns.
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
    // References to the map's own objects count from 1, so reference 5 means index 4. Requiring a
    // positive value also keeps the cast below from turning zero or a negative number into a huge
    // index.
    ASSERT_GT(level->model, 0);
    const assets::Asset model_asset = assets::load_asset(loader, *map, static_cast<std::size_t>(level->model - 1));
    const assets::BspModel* model = assets::native_as<assets::BspModel>(model_asset);
    ASSERT_NE(model, nullptr);
    // Built from the asset together with the pointer into it, so the model stays alive after the
    // local model_asset is gone.
    model_ = new SharedBspModel(model_asset, model);
  }
  static void TearDownTestSuite() {
    delete model_;
    // Back to null, so that a repeated run of the suite whose loading fails is caught in SetUp
    // instead of using a deleted model.
    model_ = nullptr;
  }
  // When loading stopped early model_ is still null. A fatal failure here keeps the test body from
  // dereferencing it.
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
    // The wall is at x = 512. A point stops at 511.9375, and a box with half width 25 stops with
    // its centre at 486.9375. The trace's end at x = 1000 is far behind the wall, so a miss could
    // not pass for a hit.
    EXPECT_NEAR(hit.location.x, c.stop_x, 1e-3f);
    EXPECT_NEAR(hit.location.y, -340, 1e-3f);
    EXPECT_NEAR(hit.location.z, 90, 1e-3f);
    // The normal faces back along the trace, out of the solid and into the room.
    EXPECT_NEAR(hit.normal.x, -1, 1e-6f);
    EXPECT_NEAR(hit.normal.y, 0, 1e-6f);
    EXPECT_NEAR(hit.normal.z, 0, 1e-6f);
  }
  // Inside the room nothing is in the way.
  EXPECT_FALSE(collision_trace(world, kPlayerStart, {300, 200, 200}, {25, 25, 44}, std::nullopt, true).hit());
}

TEST_F(DemoMapCollisionTest, TheRoomIsEmptyAndItsOutsideSolid) {
  // The function answers true for solid space, so a point in the middle of the room is expected to
  // be false. The point at x = 600 below lies behind the east wall at 512.
  EXPECT_FALSE(bsp_point_inside((*model_)->nodes, {0, 0, 100}));
  EXPECT_TRUE(bsp_point_inside((*model_)->nodes, {0, 0, -50}));
  EXPECT_TRUE(bsp_point_inside((*model_)->nodes, {600, 0, 100}));
  EXPECT_TRUE(bsp_point_inside((*model_)->nodes, {0, 0, 1000}));  // between the room and the sky box
}

// The whole demo level through the collision build: its actors made live,
// then the level model, the props, the fence and the lift.
class DemoLevelCollisionTest : public ::testing::Test {
 protected:
  // Each step uses the one before it: the VM, the world attached to it, the package, the live
  // objects, and last the collision world built from their model and actor list.
  static void SetUpTestSuite() {
    demo_ = new testing::MemoryVm(testing::memory_vm(testing::shared_demo_game_files()));
    script::Vm& vm = *demo_->vm;
    attach_world(vm, std::make_unique<World>());
    auto map = package::package_set_load(*demo_->packages, testing::kDemoMapPackage);
    ASSERT_TRUE(map.ok()) << map.error().text();
    objects_ = new LevelObjects(instantiate_map_objects(vm, *map));
    collision_ = new CollisionWorld(build_level_collision(vm, *map, objects_->model, objects_->actors));
  }
  static void TearDownTestSuite() {
    // Released in the reverse order of creation, so nothing outlives what it was built from.
    delete collision_;
    delete objects_;
    delete demo_;
    collision_ = nullptr;
    objects_ = nullptr;
    demo_ = nullptr;
  }
  // collision_ is the last of the three to be set, so once it is there the VM and the objects are
  // there too.
  void SetUp() override { ASSERT_NE(collision_, nullptr); }

  // Searches the live actors by name. A miss is recorded as a failure without ending the test,
  // since a fatal assertion cannot be used in a function that returns a value; the caller then
  // compares against an empty id.
  static script::ObjId actor(std::string_view name) {
    script::ClassDb& db = demo_->vm->db;
    for (const script::ObjId a : objects_->actors) {
      if (db.name_text_or_bad(db.objects.at(a).name) == name) return a;
    }
    ADD_FAILURE() << "no actor " << name;
    return {};
  }

  static testing::MemoryVm* demo_;
  static LevelObjects* objects_;
  static CollisionWorld* collision_;
  CollisionSwitchScope switches_;
};
testing::MemoryVm* DemoLevelCollisionTest::demo_ = nullptr;
LevelObjects* DemoLevelCollisionTest::objects_ = nullptr;
CollisionWorld* DemoLevelCollisionTest::collision_ = nullptr;

TEST_F(DemoLevelCollisionTest, TheBuildFindsTheLevelThePropsTheFenceAndTheLift) {
  ASSERT_NE(collision_->level_model, nullptr);
  std::set<std::string> owners;
  for (const CollisionPrimitive& p : collision_->primitives) {
    // The level's own surfaces come in through level_model, so the triangle list is expected to
    // hold actor geometry alone.
    ASSERT_EQ(p.kind, kHitActor);
    // There is one primitive per triangle, so an owner turns up many times; the set reduces that
    // to one name each and makes the build order irrelevant.
    owners.emplace(demo_->vm->db.name_text_or_bad(demo_->vm->db.objects.at(p.owner).name));
  }
  EXPECT_EQ(owners, (std::set<std::string>{"StaticMeshActor0", "StaticMeshActor1", "StaticMeshActor2",
                                           "StaticMeshActor3", "StaticMeshActor4", "StaticMeshActor5",
                                           "StaticMeshActor6", "StaticMeshActor7", "StaticMeshActor8",
                                           "StaticMeshActor9", "BlockingVolume0"}));
  // Only the walking course's step, ramp and platform ask for simple
  // collision: their solid models.
  std::vector<std::string> solids;
  // Kept in a vector, unlike the owners above, so both the order and a model registered twice
  // would show.
  for (const ActorBspModel& m : collision_->bsp_models) {
    solids.emplace_back(demo_->vm->db.name_text_or_bad(demo_->vm->db.objects.at(m.owner).name));
  }
  EXPECT_EQ(solids, (std::vector<std::string>{"StaticMeshActor7", "StaticMeshActor8", "StaticMeshActor9"}));
  // The lift is missing from the triangle owners above because movers are kept as separate shapes
  // with bounds of their own.
  ASSERT_EQ(collision_->mesh_models.size(), 1u);
  const MeshCollisionModel& lift = collision_->mesh_models[0];
  EXPECT_EQ(lift.owner, actor("DemoLift0"));
  EXPECT_EQ(lift.bounds_min, (Vec3{380, 380, 0}));
  EXPECT_EQ(lift.bounds_max, (Vec3{460, 460, 8}));
}

TEST_F(DemoLevelCollisionTest, ALineAcrossTheRoomStopsOnThePlinth) {
  const TraceHit hit = collision_trace(*collision_, {-300, 0, 16}, {300, 0, 16}, {0, 0, 0}, std::nullopt, true);
  ASSERT_EQ(hit.kind, kHitActor);
  EXPECT_EQ(hit.actor, actor("StaticMeshActor2"));
  // The plinth's near face is at x = -64, so the point stops at -64.03125. Triangles cost a single
  // 1/32, where the level model costs 1/16.
  EXPECT_NEAR(hit.location.x, -64 - 1.0f / 32, 1e-4f);
  EXPECT_NEAR(hit.normal.x, -1, 1e-6f);
}

TEST_F(DemoLevelCollisionTest, ALineTowardTheFenceStopsBeforeItsFace) {
  // The fence's -y face lies at y = -160.
  const TraceHit hit = collision_trace(*collision_, {-250, -300, 16}, {-250, 0, 16}, {0, 0, 0}, std::nullopt, true);
  ASSERT_EQ(hit.kind, kHitActor);
  EXPECT_EQ(hit.actor, actor("BlockingVolume0"));
  EXPECT_NEAR(hit.location.y, -160 - 1.0f / 32, 1e-4f);
}

// The same trace with the same box as in the suite that has the level model alone. The added
// actors must not change where it ends, x = 486.9375.
TEST_F(DemoLevelCollisionTest, TheWallTraceFromThePlayerStartIsUnchanged) {
  const TraceHit hit = collision_trace(*collision_, kPlayerStart, {1000, -340, 90}, {25, 25, 44}, std::nullopt, true);
  ASSERT_EQ(hit.kind, kHitLevel);
  EXPECT_NEAR(hit.location.x, 512 - 25 - 1.0f / 16, 1e-3f);
}

}  // namespace
}  // namespace qv7::world
