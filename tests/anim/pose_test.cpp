#include "anim/pose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "anim/quaternion.h"
#include "anim_fixture.h"
#include "support/float_specials.h"

namespace qv7::anim {
namespace {

using qv7::testing::kNaN;
using testing::key_track;
using testing::still_track;
using testing::translation_of;
using testing::z_turn;

const BoneMap kOneBone{0u};

// Sampling one track: the position tells which keys were blended and by
// how much (key k sits at x = 10·k).
TEST(SampleSequence, KeyChoice) {
  const struct {
    const char* what;
    assets::AnimTrack track;
    float track_time;
    std::uint32_t frames;
    float time;
    bool looping;
    float x;  // position of the sample
  } cases[] = {
      // Key times 0.25, 0.5, 1 on a time line of 2, over 10 frames: g = time / 5.
      {"before the first key", key_track({0.25f, 0.5f, 1}), 2, 10, 0, true, 0},
      {"on the first key", key_track({0.25f, 0.5f, 1}), 2, 10, 1.25f, true, 0},
      {"interior", key_track({0.25f, 0.5f, 1}), 2, 10, 3.75f, true, 15},
      {"wrapping half way", key_track({0.25f, 0.5f, 1}), 2, 10, 7.5f, true, 10},
      {"wrap reaches key 0 at the end", key_track({0.25f, 0.5f, 1}), 2, 10, 10, true, 0},
      {"past the end clamps", key_track({0.25f, 0.5f, 1}), 2, 10, 30, true, 0},
      {"holding the last key", key_track({0.25f, 0.5f, 1}), 2, 10, 7.5f, false, 20},
      {"negative time", key_track({0.25f, 0.5f, 1}), 2, 10, -3, false, 0},
      {"NaN time samples the start", key_track({0.25f, 0.5f, 1}), 2, 10, kNaN, true, 0},
      {"short time line counts as 1", key_track({0, 0.5f}), 0.25f, 1, 0.75f, true, 5},
      // Frame count below 2 plays as one frame: g = time.
      {"frame count 0", key_track({0, 1}), 1, 0, 0.5f, false, 5},
      {"one key time", key_track({0.7f}), 1, 1, 0.2f, true, 0},
      {"no key times", key_track({}), 1, 1, 0.9f, true, 0},
      {"gap below 0.0001", key_track({0, 0.00005f}), 1, 1, 0.00002f, false, 2},
      {"fewer positions than key times", key_track({0, 0.5f, 1}, 2, 3), 1, 1, 0.75f, false, 10},
      {"fewer rotations than key times", key_track({0, 0.5f, 1}, 3, 1), 1, 1, 0.75f, false, 15},
  };
  for (const auto& c : cases) {
    const AnimSet set = testing::one_track_set(c.track, c.track_time, c.frames);
    const std::vector<SampledBone> s = sample_sequence(set, kOneBone, 0, c.time, c.looping);
    ASSERT_EQ(s.size(), 1u) << c.what;
    ASSERT_TRUE(s[0].has_value()) << c.what;
    EXPECT_NEAR(s[0]->translation.x, c.x, 1e-4f) << c.what;
    EXPECT_EQ(s[0]->rotation, kIdentityQuat) << c.what;
  }
}

TEST(SampleSequence, AbsentSamples) {
  const AnimSet set = testing::one_track_set(key_track({0, 1}), 1, 10);
  const AnimSet no_rotations = testing::one_track_set(key_track({0, 1}, 2, 0), 1, 10);
  EXPECT_TRUE(sample_sequence(set, {}, 0, 1, true).empty());
  const BoneMap map{std::nullopt, 0u, 7u};  // no track, a track, a track past the move's
  const std::vector<SampledBone> s = sample_sequence(set, map, 0, 1, true);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_FALSE(s[0].has_value());
  EXPECT_TRUE(s[1].has_value());
  EXPECT_FALSE(s[2].has_value());
  for (const SampledBone& b : sample_sequence(set, map, 1, 1, true)) EXPECT_FALSE(b.has_value());
  EXPECT_FALSE(sample_sequence(no_rotations, kOneBone, 0, 1, true)[0].has_value());

  // A sequence whose move is missing samples nothing.
  AnimSet short_of_moves = set;
  short_of_moves.sequences.push_back({"extra", 5, 1, 30});
  EXPECT_FALSE(sample_sequence(short_of_moves, kOneBone, 1, 0, true)[0].has_value());
}

TEST(SampleSequence, RotationsBlend) {
  auto sample_at_half = [](Quat q0, Quat q1) {
    assets::AnimTrack t = key_track({0, 1});
    t.rotations = {testing::vec4_of(q0), testing::vec4_of(q1)};
    const AnimSet set = testing::one_track_set(t, 1, 1);
    return sample_sequence(set, kOneBone, 0, 0.5f, false)[0]->rotation;
  };
  auto near = [](Quat a, Quat b, float tolerance) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
           std::fabs(a.z - b.z) <= tolerance && std::fabs(a.w - b.w) <= tolerance;
  };
  // Spherical half way, and along the shorter arc when a key is negated.
  EXPECT_TRUE(near(sample_at_half(kIdentityQuat, z_turn(90)), z_turn(45), 1e-6f));
  const Quat turned = z_turn(90);
  EXPECT_TRUE(near(sample_at_half(kIdentityQuat, {-turned.x, -turned.y, -turned.z, -turned.w}), z_turn(45), 1e-6f));
  // Keys of any length are normalised first.
  EXPECT_TRUE(near(sample_at_half({0, 0, 0, 3}, {0, 0, 0, 0.5f}), kIdentityQuat, 0));

  // Nearly equal keys blend linearly, renormalised; just below the
  // threshold the spherical blend (not renormalised) is used.
  const Quat tiny{0.0002f, 0, 0, std::sqrt(1.0f - 0.0002f * 0.0002f)};
  ASSERT_GT(quat_dot(kIdentityQuat, tiny), kNlerpThreshold);
  const Quat lerped = sample_at_half(kIdentityQuat, tiny);
  EXPECT_NEAR(quat_dot(lerped, lerped), 1.0f, 1e-7f);
  EXPECT_NEAR(lerped.x, 0.0001f, 1e-9f);
  const Quat wider{0.002f, 0, 0, std::sqrt(1.0f - 0.002f * 0.002f)};
  ASSERT_LT(quat_dot(kIdentityQuat, wider), kNlerpThreshold);
  EXPECT_NEAR(sample_at_half(kIdentityQuat, wider).x, 0.001f, 1e-7f);

  // A zero quaternion key counts as the identity.
  const Quat from_zero = sample_at_half({0, 0, 0, 0}, z_turn(90));
  EXPECT_TRUE(near(from_zero, z_turn(45), 1e-6f));
}

TEST(Approximations, WithinTwoTenMillionthsOfTheLibrary) {
  float worst_acos = 0;
  for (int i = 0; i <= 1000; ++i) {
    const float x = static_cast<float>(i) / 1000.0f;
    worst_acos = std::max(worst_acos, static_cast<float>(std::fabs(acos_approx(x) - std::acos(static_cast<double>(x)))));
  }
  EXPECT_LE(worst_acos, 2e-7f);
  // Within half a turn either way (the blends' range) the sine is as close;
  // over two turns the reduction by an f32 2π costs a few ulps more.
  float worst_sin = 0, worst_reduced = 0;
  for (int i = -1000; i <= 1000; ++i) {
    const float near = static_cast<float>(i) * 0.0031415927f;
    const float wide = static_cast<float>(i) * 0.0125f;
    const std::array<float, 4> s = sin_approx({near, wide, 0, 0});
    worst_sin = std::max(worst_sin, static_cast<float>(std::fabs(s[0] - std::sin(static_cast<double>(near)))));
    worst_reduced = std::max(worst_reduced, static_cast<float>(std::fabs(s[1] - std::sin(static_cast<double>(wide)))));
  }
  EXPECT_LE(worst_sin, 2e-7f);
  EXPECT_LE(worst_reduced, 5e-7f);
}

// A mesh of Root, Spine and Head and an animation of Root, Spine and Tail:
// sequence 0 puts the root at x 10, sequence 1 at x 20, sequence 2 (a
// layer) at x 30 with the spine at z 40.
class PoseTest : public ::testing::Test {
 protected:
  PoseTest()
      : names(testing::skeleton_names()),
        mesh(build_mesh_instance(testing::three_bone_mesh(), names)),
        set(build_skeletal_instance(
            testing::animation_data({1, 2, 4},
                                    {{.name = 5, .tracks = {still_track({10, 0, 0})}},
                                     {.name = 6, .tracks = {still_track({20, 0, 0})}},
                                     {.name = 8, .tracks = {still_track({30, 0, 0}), still_track({0, 0, 40})}}}),
            names)),
        map(map_bone_names(set.bone_names, mesh)) {}

  std::vector<BoneMatrix> pose(const PoseRequest& request, std::span<const PoseLayer> layers = {},
                               std::span<const BoneMatrixOverride> overrides = {}) const {
    return compute_pose(mesh, {&set, map}, request, layers, overrides);
  }

  package::Package names;
  SkeletalInstance mesh;
  AnimSet set;
  BoneMap map;
};

TEST_F(PoseTest, WholeBodyBlend) {
  const struct {
    const char* what;
    std::optional<PoseSource> secondary;
    float alpha;
    float root_x;
  } cases[] = {
      {"no secondary", std::nullopt, 0.25f, 10},
      {"alpha 1", PoseSource{1, 0, true}, 1, 10},
      {"alpha above 1", PoseSource{1, 0, true}, 1.5f, 10},
      {"alpha 0.25", PoseSource{1, 0, true}, 0.25f, 17.5f},
      {"negative alpha: the secondary alone", PoseSource{1, 0, true}, -1, 20},
      {"NaN alpha: the primary alone", PoseSource{1, 0, true}, kNaN, 10},
      {"secondary without a sequence: the reference pose", PoseSource{std::nullopt, 0, true}, 0.5f, 5},
  };
  for (const auto& c : cases) {
    const std::vector<BoneMatrix> m = pose({.primary = 0, .secondary = c.secondary, .alpha = c.alpha});
    ASSERT_EQ(m.size(), 3u);
    EXPECT_NEAR(m[0][3][0], c.root_x, 1e-5f) << c.what;
  }
  // No primary and no set: the reference pose; Head keeps its reference
  // place since the animation has no Head.
  const std::vector<BoneMatrix> ref = compute_pose(mesh, {}, {.primary = 0}, {}, {});
  EXPECT_EQ(translation_of(ref[2]), (core::Vec3{0, 0, 15}));
  EXPECT_EQ(translation_of(pose({.primary = 0})[2]), (core::Vec3{10, 0, 15}));
}

TEST_F(PoseTest, Layers) {
  const struct {
    const char* what;
    PoseLayer layer;
    core::Vec3 root;
    core::Vec3 spine;
  } cases[] = {
      {"weight 0.001 is skipped", {.sequence = 2, .weight = 0.001f}, {10, 0, 0}, {10, 0, 10}},
      {"NaN weight is skipped", {.sequence = 2, .weight = kNaN}, {10, 0, 0}, {10, 0, 10}},
      {"no sequence", {.weight = 1}, {10, 0, 0}, {10, 0, 10}},
      {"half weight", {.sequence = 2, .weight = 0.5f}, {20, 0, 0}, {20, 0, 25}},
      {"weight 2 acts as 1", {.sequence = 2, .weight = 2}, {30, 0, 0}, {30, 0, 40}},
      {"below the spine only", {.sequence = 2, .root_bone = 1, .weight = 1}, {10, 0, 0}, {10, 0, 40}},
      {"below a bone outside the skeleton", {.sequence = 2, .root_bone = 9, .weight = 1}, {10, 0, 0}, {10, 0, 10}},
  };
  for (const auto& c : cases) {
    const std::vector<PoseLayer> layers{c.layer};
    const std::vector<BoneMatrix> m = pose({.primary = 0}, layers);
    EXPECT_EQ(translation_of(m[0]), c.root) << c.what;
    EXPECT_EQ(translation_of(m[1]), c.spine) << c.what;
  }
  // Later layers blend over earlier ones.
  const std::vector<PoseLayer> two{{.sequence = 2, .weight = 1}, {.sequence = 1, .weight = 0.5f}};
  EXPECT_EQ(translation_of(pose({.primary = 0}, two)[0]), (core::Vec3{25, 0, 0}));
}

// A pose of one bone's chain alone gives that chain exactly the matrices of
// the whole pose, with tweens, layers and overrides in play.
TEST_F(PoseTest, OneBonesChainMatchesTheWholePose) {
  const std::vector<PoseLayer> layers{{.sequence = 2, .root_bone = 1, .time = 0.5f, .weight = 0.75f}};
  BoneMatrix lift = core::kMat4Identity;
  lift[3] = {0, 0, 3, 1};
  const std::vector<BoneMatrixOverride> overrides{{1, lift}};
  const PoseRequest request{.primary = 0, .time = 0.25f, .looping = true,
                            .secondary = PoseSource{1, 0, true}, .alpha = 0.4f};
  const std::vector<BoneMatrix> whole = compute_pose(mesh, {&set, map}, request, layers, overrides);
  const std::size_t bones = mesh.ref_pose.size();
  for (std::size_t bone = 0; bone < bones; ++bone) {
    const std::vector<std::uint8_t> only = bone_chain_mask(mesh.parents, bones, bone);
    ASSERT_EQ(only.size(), bones);
    const std::vector<BoneMatrix> part = compute_pose(mesh, {&set, map}, request, layers, overrides, only);
    ASSERT_EQ(part.size(), whole.size());
    for (std::size_t i = 0; i < bones; ++i) {
      if (only[i] != 0) {
        EXPECT_EQ(part[i], whole[i]) << "bone " << i << " of the chain of " << bone;
      }
    }
  }
  // The chain follows the parents below each bone, as bone_matrices does.
  EXPECT_EQ(bone_chain_mask(mesh.parents, bones, 2), (std::vector<std::uint8_t>{1, 1, 1}));
  EXPECT_EQ(bone_chain_mask(std::vector<std::uint32_t>{0, 0, 0}, 3, 2), (std::vector<std::uint8_t>{1, 0, 1}));
  EXPECT_EQ(bone_chain_mask(std::vector<std::uint32_t>{0, 2, 1}, 3, 1), (std::vector<std::uint8_t>{0, 1, 0}));
  EXPECT_TRUE(bone_chain_mask(mesh.parents, bones, bones).empty());
}

TEST(BoneMatrices, ParentsRootAndOverrides) {
  const Quat quarter = z_turn(90);
  const std::vector<RefBonePose> pose{{quarter, {1, 0, 0}}, {quarter, {0, 0, 2}}, {kIdentityQuat, {0, 3, 0}}};
  // The root keeps its rotation; the child's conjugate undoes it.
  std::vector<BoneMatrix> m = bone_matrices(std::vector<std::uint32_t>{0, 0, 1}, pose, {}, true);
  EXPECT_NEAR(m[0][0][1], 1.0f, 1e-6f);  // root X axis turned to +Y
  EXPECT_NEAR(m[1][0][0], 1.0f, 1e-6f);  // child X axis back to +X
  // The grandchild's offset is not turned: the child undid the root's turn.
  EXPECT_NEAR(m[2][3][0], 1.0f, 1e-6f);
  EXPECT_NEAR(m[2][3][1], 3.0f, 1e-6f);
  // Without keep_root every bone is conjugated.
  m = bone_matrices(std::vector<std::uint32_t>{0, 0, 1}, pose, {}, false);
  EXPECT_NEAR(m[0][0][1], -1.0f, 1e-6f);

  // A bone that is its own parent, or whose parent comes later, is placed
  // as a root; so is a bone beyond the parent list.
  for (const std::vector<std::uint32_t>& parents :
       {std::vector<std::uint32_t>{0, 1, 1}, std::vector<std::uint32_t>{0, 2, 1}, std::vector<std::uint32_t>{0}}) {
    m = bone_matrices(parents, pose, {}, true);
    EXPECT_EQ(translation_of(m[1]), (core::Vec3{0, 0, 2}));
  }

  // Overrides multiply on the right, in list order: the first acts nearest
  // the bone's own matrix.
  BoneMatrix turn = quat_to_matrix(quarter, {});
  BoneMatrix shift = core::kMat4Identity;
  shift[3] = {1, 0, 0, 1};
  const std::vector<RefBonePose> rest{{kIdentityQuat, {}}, {kIdentityQuat, {}}};
  const std::vector<BoneMatrixOverride> turn_then_shift{{1, turn}, {1, shift}};
  const std::vector<BoneMatrixOverride> shift_then_turn{{1, shift}, {1, turn}};
  const std::vector<std::uint32_t> parents{0, 0};
  const core::Vec3 a = translation_of(bone_matrices(parents, rest, turn_then_shift, true)[1]);
  const core::Vec3 b = translation_of(bone_matrices(parents, rest, shift_then_turn, true)[1]);
  EXPECT_NEAR(a.y, 1.0f, 1e-6f);
  EXPECT_NEAR(a.x, 0.0f, 1e-6f);
  EXPECT_EQ(b, (core::Vec3{1, 0, 0}));
  EXPECT_EQ(translation_of(bone_matrices(parents, rest, turn_then_shift, true)[0]), (core::Vec3{}));
}

TEST(Skinning, ReferencePoseRoundTripAndEdgeCases) {
  const package::Package names = testing::skeleton_names();
  assets::SkeletalMeshData data = testing::three_bone_mesh();
  const SkeletalInstance mesh = build_mesh_instance(data, names);
  const std::vector<BoneMatrix> skinning = compute_pose_default(mesh, {}, std::nullopt, 0);
  ASSERT_EQ(skinning.size(), 3u);
  for (const BoneMatrix& m : skinning) {
    for (int c = 0; c < 4; ++c) {
      for (int r = 0; r < 4; ++r) EXPECT_NEAR(m[c][r], c == r ? 1.0f : 0.0f, 1e-6f);
    }
  }
  const std::vector<core::Vec3> unchanged = skin_vertices(data, skinning);
  ASSERT_EQ(unchanged.size(), data.points.size());
  for (std::size_t i = 0; i < unchanged.size(); ++i) {
    EXPECT_NEAR(core::vec_length(unchanged[i] - data.points[i]), 0.0f, 1e-5f) << i;
  }

  // Moved bones: point 1 is shared half and half between Root and Spine.
  BoneMatrix up = core::kMat4Identity;
  up[3] = {0, 0, 4, 1};
  const std::vector<BoneMatrix> lifted{core::kMat4Identity, up, up};
  data.influences.push_back({1.0f, 3, 9});     // a bone past the matrices: ignored
  data.influences.push_back({1.0f, 40, 0});    // a point past the list: ignored
  data.influences.push_back({0.0f, 3, 1});     // weight 0: point 3 stays put
  const std::vector<core::Vec3> moved = skin_vertices(data, lifted);
  EXPECT_EQ(moved, (std::vector<core::Vec3>{{0, 0, 0}, {0, 0, 12}, {0, 0, 19}, {1, 2, 3}}));
  // Fewer matrices than bones: the unreached influences are ignored.
  EXPECT_EQ(skin_vertices(data, std::vector<BoneMatrix>{up})[2], (core::Vec3{0, 0, 15}));
}

TEST(Skinning, ZeroQuaternionsGiveFiniteOutput) {
  const package::Package names = testing::skeleton_names();
  assets::SkeletalMeshData data = testing::three_bone_mesh();
  data.ref_bones[1].orientation = {0, 0, 0, 0};
  const SkeletalInstance mesh = build_mesh_instance(data, names);
  EXPECT_EQ(mesh.ref_pose[1].rotation, kIdentityQuat);
  assets::AnimTrack zero = still_track({1, 2, 3}, {});
  zero.rotations = {{0, 0, 0, 0}, {0, 0, 0, 0}};
  zero.times = {0, 0.5f};
  zero.positions.push_back({4, 5, 6});
  const AnimSet set = build_skeletal_instance(
      testing::animation_data({1, 2}, {{.name = 5, .tracks = {zero, zero}}}), names);
  const BoneMap map = map_bone_names(set.bone_names, mesh);
  const std::vector<PoseLayer> layers{{.sequence = 0, .time = 0.7f, .weight = 0.5f}};
  const std::vector<BoneMatrix> m =
      compute_pose_skinning(mesh, {&set, map}, 0, 0.25f, layers, std::span<const BoneMatrixOverride>{});
  EXPECT_TRUE(testing::all_finite(m));
  for (const core::Vec3& p : skin_vertices(data, m)) EXPECT_TRUE(core::vec_is_finite(p));
}

}  // namespace
}  // namespace qv7::anim
