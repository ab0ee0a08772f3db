/*
 * Checks how an actor's mesh is posed: the lowest point of its idle pose, the bone matrices its
 * animation channels blend to, and the matrix built from the actor's scale, rotation and location.
 * The channel tests write the state by hand through StickWorld and let no time pass, so each
 * expected position follows from the fields set in its row. The figure has three bones, root,
 * spine and head; in the reference pose the spine is 10 and the head 15 above the root. Results
 * are partly cached in the world's anim state, so repeated calls are checked too.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "anim_fixture.h"
#include "support/vec3_near.h"
#include "world/anim/idle_pose.h"
#include "world/lib/placement.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
namespace seq = qv7::testing::stick_seq;

// Matrices here act on row vectors, so the translation sits in row 3, not in the last column.
core::Vec3 bone_translation(const anim::BoneMatrix& m) { return {m[3][0], m[3][1], m[3][2]}; }

void expect_bone_near(core::Vec3 actual, core::Vec3 expected, const std::string& what) {
  testing::expect_vec3_near(actual, expected, 1e-4f, what);
}

TEST(IdlePose, LowestPointFromIdleOrReferencePose) {
  testing::KitWorld w = testing::anim_kit();
  const struct {
    const char* mesh;
    // In mesh units the reference pose reaches down to -4, which the scale of 2 makes -8. Idle
    // lowers the root by 21, giving -25 and so -50.
    float lowest_z;
  } cases[] = {
      {"Stick", -50.0f},  // posed in Idle (root 21 down), scaled by 2
      {"Plain", -8.0f},   // no Idle: the reference pose
      {"Loose", -8.0f},   // no animation at all
      {"Odd", -8.0f},     // an "animation" that is a mesh
      {"Bare", 0.0f},     // no points
  };
  for (const auto& c : cases) {
    const ObjId mesh = testing::sticks_object(w, c.mesh);
    const std::shared_ptr<const IdlePoseMesh> pose = idle_pose_mesh(w.vm(), mesh);
    ASSERT_NE(pose, nullptr) << c.mesh;
    EXPECT_EQ(pose->lowest_z, c.lowest_z) << c.mesh;
    EXPECT_EQ(warm_idle_pose_mesh(w.vm(), mesh), c.lowest_z) << c.mesh;
    EXPECT_EQ(pose->placement[0][0], 2.0f) << c.mesh;
    EXPECT_EQ(pose->instance.bone_names, (std::vector<std::string>{"root", "spine", "head"})) << c.mesh;
    // Comparing pointers, not contents, shows that the second call returns the cached pose and
    // does not build another.
    EXPECT_EQ(idle_pose_mesh(w.vm(), mesh), pose) << c.mesh;
  }
  // Not a skeletal mesh: remembered as absent.
  const ObjId animation = testing::sticks_object(w, "StickAnim");
  EXPECT_EQ(idle_pose_mesh(w.vm(), animation), nullptr);
  ASSERT_TRUE(w.world().anim.idle_poses.contains(animation));
  // An absent pose gives 0, the same answer as a mesh without points, so 0 alone does not tell the
  // two apart.
  EXPECT_EQ(warm_idle_pose_mesh(w.vm(), animation), 0.0f);
  const ObjId made = w.add_object("Actor", "Made");
  EXPECT_EQ(warm_idle_pose_mesh(w.vm(), made), 0.0f);
}

// The pivot rows that depend on the mesh's lowest point: the bottom counts
// when it lies more than 15 units (scaled by DrawScale) from the origin.
TEST(IdlePose, FeedsTheMeshPivot) {
  const struct {
    const char* mesh;
    float draw_scale;
    // CollisionHeight 40 puts the pivot at -40, less the bottom when that counts: -40 + 50 = 10
    // and -40 + 16 = -24. A bottom of -10 is within 15 and leaves -40.
    float pivot_z;
  } cases[] = {
      {"Stick", 0.0f, 10.0f},    // bottom -50 (scale 0 counts as 1): raised by 10
      {"Plain", 1.25f, -40.0f},  // bottom -10: stands on its origin
      {"Plain", 2.0f, -24.0f},   // bottom -16
  };
  for (const auto& c : cases) {
    testing::KitWorld w = testing::anim_kit();
    const ObjId actor = testing::add_stick_actor(w, "Actor", "A", c.mesh);
    w.set(actor, "bAlignBottomAlways", Value::of_bool(true));
    w.set(actor, "CollisionHeight", Value::of_float(40));
    w.set(actor, "DrawScale", Value::of_float(c.draw_scale));
    EXPECT_EQ(mesh_pivot_offset(w.vm(), actor).z, c.pivot_z) << c.mesh << " " << c.draw_scale;
  }
}

TEST(ActorBoneMatrices, ChannelsTweensAndLayers) {
  const struct {
    const char* what;
    std::function<void(StickWorld&)> set_up;
    core::Vec3 root;
    core::Vec3 spine;
  } cases[] = {
      {"no channels: the reference pose", [](StickWorld&) {}, {0, 0, 0}, {0, 0, 10}},
      {"channel 0", [](StickWorld& s) { s.start(0, seq::kWave, 10, false); }, {10, 0, 0}, {10, 0, 10}},
      {"a quarter into a tween",
       [](StickWorld& s) {
         AnimChannel& c = s.start(0, seq::kWave, 10, false);
         c.tween_from = anim::PoseSource{seq::kSlow, 0, false};
         c.tween_time = 0.4f;
         // 0.1 of 0.4 seconds is a quarter of the way from kSlow, with its root at x 20, to kWave
         // at 10: 20 * 0.75 + 10 * 0.25 = 17.5.
         c.tween_elapsed = 0.1f;
       },
       {17.5f, 0, 0},
       {17.5f, 0, 10}},
      {"a finished tween",
       [](StickWorld& s) {
         AnimChannel& c = s.start(0, seq::kWave, 10, false);
         c.tween_from = anim::PoseSource{seq::kSlow, 0, false};
         c.tween_time = c.tween_elapsed = 0.4f;
       },
       {10, 0, 0},
       {10, 0, 10}},
      {"a layer at 0.001 is left out",
       [](StickWorld& s) {
         s.start(0, seq::kWave, 10, false);
         // Blended in, this weight would move the root by 0.02, well above the 1e-4 tolerance, so
         // the row does notice a layer that is not skipped.
         s.start(1, seq::kPickup, 10, false).blend_alpha = 0.001f;
       },
       {10, 0, 0},
       {10, 0, 10}},
      {"a half layer",
       [](StickWorld& s) {
         s.start(0, seq::kWave, 10, false);
         // kPickup has the root at x 30 and the spine at z 40, so half of it over kWave gives (10
         // + 30) / 2 = 20 and (10 + 40) / 2 = 25.
         s.start(1, seq::kPickup, 10, false).blend_alpha = 0.5f;
       },
       {20, 0, 0},
       {20, 0, 25}},
      {"a half layer below the spine",
       [](StickWorld& s) {
         s.start(0, seq::kWave, 10, false);
         AnimChannel& c = s.start(1, seq::kPickup, 10, false);
         c.blend_alpha = 0.5f;
         // The mesh spells the bone "spine", so the match ignores case. The root lies above it in
         // the hierarchy and keeps x 10 from channel 0.
         c.blend_bone = "SPINE";
       },
       {10, 0, 0},
       {10, 0, 25}},
      {"a blend bone the mesh lacks acts on all",
       [](StickWorld& s) {
         s.start(0, seq::kWave, 10, false);
         AnimChannel& c = s.start(1, seq::kPickup, 10, false);
         c.blend_alpha = 0.5f;
         c.blend_bone = "Tail";
       },
       {20, 0, 0},
       {20, 0, 25}},
      {"a layer fades in over its tween",
       [](StickWorld& s) {
         s.start(0, seq::kWave, 10, false);
         AnimChannel& c = s.start(1, seq::kPickup, 10, false);
         c.blend_alpha = 0.5f;
         c.tween_time = 0.5f;
         // Half way through the tween the layer has half its alpha, 0.5 * 0.5 = 0.25: the root
         // goes to 10 + 20 * 0.25 = 15.
         c.tween_elapsed = 0.25f;
       },
       {15, 0, 0},
       {15, 0, 17.5f}},
  };
  for (const auto& c : cases) {
    StickWorld s;
    c.set_up(s);
    const std::optional<ActorPose> pose = actor_bone_matrices(s.vm(), s.actor, {});
    ASSERT_TRUE(pose.has_value()) << c.what;
    ASSERT_EQ(pose->bones.size(), 3u) << c.what;
    expect_bone_near(bone_translation(pose->bones[0]), c.root, c.what);
    expect_bone_near(bone_translation(pose->bones[1]), c.spine, c.what);
  }
}

TEST(ActorBoneMatrices, BoneRotationsAndOverrides) {
  StickWorld s;
  s.start(0, seq::kWave, 10, false);
  // A yaw of 16384 is a quarter turn, and the last field weights it, so 0.5 gives 45 degrees. The
  // mesh has no "Tail", and that entry must not disturb the one after it.
  s.w.world().anim.states.at(s.actor).bone_rotations = {{"Tail", 0, 16384, 0, 1}, {"Spine", 0, 16384, 0, 0.5f}};
  anim::BoneMatrix lift = core::kMat4Identity;
  lift[3] = {0, 0, 1, 1};
  const std::vector<anim::BoneMatrixOverride> extra{{2, lift}};
  const std::optional<ActorPose> pose = actor_bone_matrices(s.vm(), s.actor, extra);
  ASSERT_TRUE(pose.has_value());
  // The spine turned half way (45 degrees) about z; the head above it too,
  // and lifted by the extra override in its own space.
  const float half = std::sqrt(0.5f);
  EXPECT_NEAR(pose->bones[1][0][0], half, 1e-6f);
  EXPECT_NEAR(pose->bones[1][0][1], half, 1e-6f);
  // The head lies on the axis the spine turns about, so the turn does not shift it: x stays 10 and
  // z is 15 + 1.
  expect_bone_near(bone_translation(pose->bones[2]), {10, 0, 16}, "head");
  EXPECT_EQ(s.w.world().anim.bone_maps.size(), 1u);
  (void)actor_bone_matrices(s.vm(), s.actor, {});
  EXPECT_EQ(s.w.world().anim.bone_maps.size(), 1u);

  // Without an animation set: the reference pose, with no overrides.
  StickWorld loose("Actor", "Loose");
  // Called for its side effect: the actor needs a state entry before states.at can look it up
  // below.
  anim_state_mut(loose.vm(), loose.actor, 0);
  loose.w.world().anim.states.at(loose.actor).bone_rotations = {{"Spine", 0, 16384, 0, 1}};
  const std::optional<ActorPose> rest = actor_bone_matrices(loose.vm(), loose.actor, extra);
  ASSERT_TRUE(rest.has_value());
  EXPECT_EQ(rest->bones[1][0][0], 1.0f);
  // The height stays 15, not 16, so the extra matrix passed in is dropped along with the stored
  // bone rotation.
  expect_bone_near(bone_translation(rest->bones[2]), {0, 0, 15}, "reference head");

  // No mesh, or a mesh that is not skeletal: no pose.
  StickWorld not_a_mesh("Actor", "StickAnim");
  EXPECT_FALSE(actor_bone_matrices(not_a_mesh.vm(), not_a_mesh.actor, {}).has_value());
  const ObjId plain = s.w.add_actor("Actor", "NoMesh");
  EXPECT_FALSE(actor_bone_matrices(s.vm(), plain, {}).has_value());
}

TEST(ActorBoneTransform, ScaleRotationAndPivot) {
  const struct {
    const char* what;
    // Empty leaves the property unset, which is a different case from a value of the wrong type;
    // both end up as a scale of one per axis.
    std::optional<Value> scale3d;
    float draw_scale;
    core::Vec3 scale;
  } cases[] = {
      {"DrawScale3D zero counts as one", Value::vector(0, 0, 0), 2, {2, 2, 2}},
      {"DrawScale 0 counts as one", Value::vector(1, 2, 1), 0, {1, 2, 1}},
      {"both", Value::vector(1, 2, 3), 0.5f, {0.5f, 1, 1.5f}},
      {"not a struct", Value::of_float(3), 1, {1, 1, 1}},
      {"missing", std::nullopt, 3, {3, 3, 3}},
  };
  for (const auto& c : cases) {
    testing::KitWorld w = testing::anim_kit();
    const ObjId actor = w.add_actor("Actor", "A");
    w.set(actor, "DrawScale", Value::of_float(c.draw_scale));
    if (c.scale3d) w.set(actor, "DrawScale3D", *c.scale3d);
    const core::Mat4 m = actor_bone_transform(w.vm(), actor);
    // No rotation is set, so the diagonal holds the product of DrawScale and DrawScale3D for each
    // axis.
    EXPECT_EQ((core::Vec3{m[0][0], m[1][1], m[2][2]}), c.scale) << c.what;
  }
  testing::KitWorld w = testing::anim_kit();
  const ObjId actor = w.add_actor("Actor", "A");
  w.set(actor, "Location", Value::vector(100, 200, 300));
  w.set(actor, "Rotation", Value::rotator(0, 16384, 0));
  w.set(actor, "PrePivot", Value::vector(0, 0, 5));
  // Only X is scaled, which shows the order: scaling first and then turning gives (0, 2, 0), while
  // turning first would leave the length at 1.
  w.set(actor, "DrawScale3D", Value::vector(2, 1, 1));
  const core::Mat4 m = actor_bone_transform(w.vm(), actor);
  // X turned to +Y and doubled; the pivot added to the location.
  EXPECT_NEAR(m[0][0], 0.0f, 1e-6f);
  EXPECT_NEAR(m[0][1], 2.0f, 1e-6f);
  EXPECT_EQ(m[3], (std::array<float, 4>{100, 200, 305, 1}));
}

}  // namespace
}  // namespace qv7::world
