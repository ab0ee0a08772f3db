#include <gtest/gtest.h>

#include <cmath>

#include "demo_level_fixture.h"
#include "support/demo_game_anim.h"
#include "world/anim/anim_set_lookup.h"
#include "world/anim/anim_state.h"
#include "world/anim/idle_pose.h"
#include "world/anim/play_anim.h"
#include "world/level/tick_world.h"
#include "world/lib/placement.h"
#include "world/lib/property_access.h"

namespace qv7::world {
namespace {

using script::ObjId;
namespace figure = testing::demo::figure_seq;

constexpr float kDemoTick = 1.0f / 60.0f;

class DemoAnimTest : public DemoLevelTest {
 protected:
  ObjId character() {
    const std::optional<ObjId> found = find_actor("DemoCharacter0");
    if (!found) ADD_FAILURE() << "no character";
    return found.value_or(ObjId{});
  }
  void ticks(int count) {
    for (int i = 0; i < count; ++i) tick_world(vm(), kDemoTick);
  }
};

TEST_F(DemoAnimTest, WalkLoopsWithItsFootstep) {
  const ObjId walker = character();
  const anim::SharedAnimSet set = actor_anim_data(vm(), walker);
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->sequences.size(), 5u);
  EXPECT_EQ(set->sequences[figure::kWalk], (anim::SequenceInfo{"walk", figure::kWalk, 30, 30}));
  world().anim.notifies[NotifyKey{set.get(), figure::kWalk}] = {{0.5f, vm().db.intern_name("Footstep")}};
  ASSERT_TRUE(play_anim(vm(), walker, vm().db.intern_name("Walk"), 1.0f, 0.0f, 0, true));

  // Each tick moves the frame by 30 · (1/60) in f32; the loop wraps on the 60th.
  float expected = 0.0f;
  for (int i = 0; i < 59; ++i) expected += 30.0f * kDemoTick;
  ticks(59);
  EXPECT_EQ(anim_state_mut(vm(), walker, 0)->frame, expected);
  EXPECT_EQ(property_ref(vm(), walker, "AnimFrame").as_float(), expected / 30.0f);
  ticks(1);
  const float wrapped = std::fmod(expected + 30.0f * kDemoTick, 30.0f);
  EXPECT_EQ(anim_state_mut(vm(), walker, 0)->frame, wrapped);
  EXPECT_EQ(property_ref(vm(), walker, "AnimFrame").as_float(), wrapped / 30.0f);
  EXPECT_EQ(script::arg_int(property_ref(vm(), walker, "FootstepCount")), 1);
  ticks(60);
  EXPECT_EQ(script::arg_int(property_ref(vm(), walker, "FootstepCount")), 2);
  EXPECT_TRUE(world().error_log.empty());
}

TEST_F(DemoAnimTest, TheFigureStandsOnTheFloor) {
  const ObjId walker = character();
  ASSERT_TRUE(play_anim(vm(), walker, vm().db.intern_name("Wave"), 1.0f, 0.0f, 0, false));
  ticks(10);
  const std::optional<ActorPose> pose = actor_bone_matrices(vm(), walker, {});
  ASSERT_TRUE(pose.has_value());
  ASSERT_EQ(pose->bones.size(), testing::demo::kFigureBoneCount);
  const core::Mat4 placed = core::mat4_multiply(actor_bone_transform(vm(), walker), pose->mesh->placement);
  auto world_z = [&](std::size_t bone) {
    return core::mat4_transform_point(core::mat4_multiply(placed, pose->bones[bone]), {}).z;
  };
  for (const anim::BoneMatrix& m : pose->bones) {
    for (const auto& column : m) {
      for (const float v : column) EXPECT_TRUE(std::isfinite(v));
    }
  }
  EXPECT_GT(world_z(testing::demo::kFigureHead), world_z(testing::demo::kFigureLeftShin));
  EXPECT_GT(world_z(testing::demo::kFigureHat), world_z(testing::demo::kFigureHead));
  // The hat is not animated: it stays over the head it hangs from.
  EXPECT_FALSE(anim::map_bone_names(actor_anim_data(vm(), walker)->bone_names,
                                    pose->mesh->instance)[testing::demo::kFigureHat]
                   .has_value());

  // The soles lie 40 below the origin; the pivot puts them on the floor.
  EXPECT_NEAR(pose->mesh->lowest_z, -testing::demo::kFigureSoleDepth, 1e-4f);
  const core::Vec3 pivot = mesh_pivot_offset(vm(), walker);
  const float location_z = get_float_vector_property(vm(), walker, "Location").z;
  EXPECT_NEAR(location_z + pivot.z + pose->mesh->lowest_z, 0.0f, 1e-3f);
  EXPECT_NEAR(world_z(testing::demo::kFigureLeftShin) - 18.0f, 0.0f, 1e-3f);
}

}  // namespace
}  // namespace qv7::world
