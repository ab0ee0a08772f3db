#include "world/anim/bone_positions.h"

#include <gtest/gtest.h>

#include <vector>

#include "anim_fixture.h"
#include "world/anim/idle_pose.h"

namespace qv7::world {
namespace {

TEST(ActorBonePositions, BoneOriginsInBoneSpaceWithoutTheRoot) {
  // Root, Spine 10 above it and Head 5 above that, in the reference pose;
  // the mesh's scale of 2 is its placement's, which is not applied.
  StickWorld loose("Actor", "Loose");
  EXPECT_EQ(actor_bone_positions(loose.vm(), loose.actor),
            (std::vector<core::Vec3>{{0, 0, 10}, {0, 0, 15}}));

  // Posed: the positions are the bone matrices' translations, the root's left out.
  StickWorld waving;
  ASSERT_TRUE(play_anim(waving.vm(), waving.actor, waving.vm().db.intern_name("Wave"), 1, 0, 0, false));
  const std::optional<ActorPose> pose = actor_bone_matrices(waving.vm(), waving.actor, {});
  ASSERT_TRUE(pose.has_value());
  ASSERT_EQ(pose->bones.size(), 3u);
  std::vector<core::Vec3> expected;
  for (std::size_t i = 1; i < 3; ++i) expected.push_back({pose->bones[i][3][0], pose->bones[i][3][1], pose->bones[i][3][2]});
  EXPECT_EQ(actor_bone_positions(waving.vm(), waving.actor), expected);
  EXPECT_EQ(expected[0].x, 10.0f);  // the Wave moves the root along x

  // A single bone is the whole answer; no pose gives none.
  StickWorld pin("Actor", "Pin");
  EXPECT_EQ(actor_bone_positions(pin.vm(), pin.actor), (std::vector<core::Vec3>{{0, 0, 3}}));
  const script::ObjId plain = pin.w.add_actor("Actor", "NoMesh");
  EXPECT_FALSE(actor_bone_positions(pin.vm(), plain).has_value());
}

}  // namespace
}  // namespace qv7::world
