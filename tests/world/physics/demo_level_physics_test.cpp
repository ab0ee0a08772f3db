// The movement operations on the demo game's level, loaded the way the
// programs load it: a pawn-sized actor at the player start (-440, -340, 90)
// finds the floor, sweeps to the +x wall at x = 512 and teleports next to it.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "script/objects.h"
#include "script/value.h"
#include "script/vm.h"
#include "support/demo_game.h"
#include "support/world_kit/demo_level.h"
#include "support/world_kit/world_kit.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/physics/actor_sweep.h"
#include "world/physics/find_floor.h"
#include "world/physics/teleport.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;

const Vec3 kWalkerStart{-440, -340, 90};
constexpr float kDemoWallX = 512;
constexpr float kDemoPawnRadius = 25;
constexpr float kDemoPawnHeight = 44;
// The gap left between a stopped cylinder and the level. The expected positions include it: 512 -
// 25 - 0.0625 = 486.9375 beside the wall, and 44 + 0.0625 = 44.0625 above the floor at z = 0.
constexpr float kDemoBspSkin = 1.0f / 16;

class DemoLevelPhysics : public ::testing::Test {
 protected:
  // The setup is done here and not in a constructor because the ASSERT macros return from the
  // enclosing function, which must be void. A fatal failure here also keeps the test body from
  // running on a half-built level.
  void SetUp() override {
    const std::vector<testing::DemoFile>& files = testing::shared_demo_game_files();
    demo_ = testing::memory_vm(files);
    const script::SResult<void> loaded = testing::load_demo_level(demo_, files);
    ASSERT_TRUE(loaded.ok()) << loaded.error().text();

    const std::optional<script::EntryIndex> actor_class = vm().db.find_class_by_name("Actor");
    ASSERT_TRUE(actor_class.has_value());
    walker_ = script::new_object(vm().db, *actor_class, vm().db.intern_name("Walker"));
    // The walker is created by hand, so it is entered in the world's actor list here, and its size
    // and collision flags are set one by one below.
    world_of(vm()).actors.push_back(walker_);
    set_property(vm(), walker_, "CollisionRadius", Value::of_float(kDemoPawnRadius));
    set_property(vm(), walker_, "CollisionHeight", Value::of_float(kDemoPawnHeight));
    for (const char* flag : {"bCollideWorld", "bCollideActors", "bBlockActors", "bBlockPlayers"}) {
      set_property(vm(), walker_, flag, Value::of_bool(true));
    }
    set_property(vm(), walker_, "Location", Value::vector(kWalkerStart.x, kWalkerStart.y, kWalkerStart.z));
  }

  script::Vm& vm() { return *demo_.vm; }
  Vec3 location() { return script::arg_vector(property_ref(vm(), walker_, "Location")); }

  testing::MemoryVm demo_;
  ObjId walker_;
};

// The centre starts at z = 90 and comes to rest at 44.0625, a drop of 45.9375, which is well
// inside the reach of 100.
TEST_F(DemoLevelPhysics, TheFloorUnderThePlayerStart) {
  const TraceHit floor = find_floor(vm(), walker_, 100);
  EXPECT_EQ(floor.kind, kHitLevel);
  EXPECT_EQ(floor.normal, (Vec3{0, 0, 1}));
  EXPECT_FLOAT_EQ(floor.location.z, kDemoPawnHeight + kDemoBspSkin);
}

TEST_F(DemoLevelPhysics, ASweepAcrossTheRoomStopsAtTheWall) {
  // From x = -440 the sweep aims for x = 1000, far past the wall at 512, so the wall must end it.
  // The y check shows that the walker is not pushed sideways.
  const TraceHit hit = sweep_actor(vm(), walker_, {1440, 0, 0});
  EXPECT_EQ(hit.kind, kHitLevel);
  EXPECT_FLOAT_EQ(location().x, kDemoWallX - kDemoPawnRadius - kDemoBspSkin);
  EXPECT_FLOAT_EQ(location().y, kWalkerStart.y);
}

TEST_F(DemoLevelPhysics, ATeleportIntoTheWallLandsBesideIt) {
  // 12 from the wall, so the cylinder reaches 13 into it: the corner search.
  ASSERT_TRUE(far_move_actor(vm(), walker_, {500, -340, 90}, false, false));
  // Only x is corrected, from the requested 500 back to 486.9375; y and z stay as asked.
  EXPECT_FLOAT_EQ(location().x, kDemoWallX - kDemoPawnRadius - kDemoBspSkin);
  EXPECT_FLOAT_EQ(location().y, -340);
  EXPECT_FLOAT_EQ(location().z, 90);
}

}  // namespace
}  // namespace qv7::world
