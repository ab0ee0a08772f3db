/*
 * Checks how mesh and animation data are turned into runtime skeletons and sequence sets, along
 * with the helpers that look up names, place a mesh and rotate single bones. The builder cases
 * pair hand-made data with a small name package, whose first listed name has index 1, and compare
 * the stored results. Inverse bind matrices are tested against bone_matrices, so the two have to
 * agree on where each bone sits. The last test follows a named rotation to the matrix override
 * that posing consumes. Tests share helpers but no state.
 */
#include "anim/skeleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "anim/bone_rotation.h"
#include "anim/pose.h"
#include "anim_fixture.h"
#include "support/float_specials.h"

namespace qv7::anim {
namespace {

using testing::names_package;

// The scale multiplies only the three axis columns. The fourth column stays that of the identity,
// so the result has no translation, and a scale of 3 changes the axis lengths but not the angles
// to be recovered from them.
core::Mat4 rotator_matrix(Rotator r, float scale = 1.0f) {
  const core::Mat3 axes = core::rotator_to_matrix3(r.pitch, r.yaw, r.roll);
  core::Mat4 m = core::kMat4Identity;
  for (std::size_t c = 0; c < 3; ++c) {
    for (std::size_t k = 0; k < 3; ++k) m[c][k] = axes[c][k] * scale;
  }
  return m;
}

// Uses an absolute tolerance of 1e-6 per element, which suits entries of about unit size. On
// failure the label is followed by column and row run together: "bind 31" means column 3, row 1.
void expect_matrix_near(const core::Mat4& actual, const core::Mat4& expected, const char* what) {
  for (std::size_t c = 0; c < 4; ++c) {
    for (std::size_t r = 0; r < 4; ++r) EXPECT_NEAR(actual[c][r], expected[c][r], 1e-6f) << what << " " << c << r;
  }
}

// Negative parents (-1 and -5) become 0, while 2, which is bone 2's own index, and 7, which is
// past the five bones, are stored unchanged, so code that walks the parents has to cope with both.
// Name indices 99 and -1 fall outside the package and give a placeholder instead of failing the
// build.
TEST(MeshInstance, NamesParentsAndReferencePose) {
  const package::Package names = names_package({"Root", "SPINE", "Arm"});
  assets::SkeletalMeshData mesh;
  const std::int32_t parents[] = {-1, 0, 2, -5, 7};
  const std::int32_t name_of[] = {1, 2, 3, 99, -1};
  for (std::size_t i = 0; i < 5; ++i) {
    mesh.ref_bones.push_back({.name = name_of[i], .orientation = {0, 0, 0, 1}, .position = {0, 0, 1}, .parent = parents[i]});
  }
  // The build divides by that length, giving the (0, 0, 0.6, 0.8) expected below.
  mesh.ref_bones[1].orientation = {0, 0, 3, 4};  // length 5
  const SkeletalInstance instance = build_mesh_instance(mesh, names);
  EXPECT_EQ(instance.bone_names, (std::vector<std::string>{"root", "spine", "arm", "<bad name>", "<bad name>"}));
  EXPECT_EQ(instance.parents, (std::vector<std::uint32_t>{0, 0, 2, 0, 7}));
  EXPECT_EQ(instance.ref_pose[1].rotation, (Quat{0, 0, 0.6f, 0.8f}));
  EXPECT_TRUE(instance.keep_root_rotation);
  // Each inverse bind matrix undoes its bone's reference matrix.
  const std::vector<BoneMatrix> reference = bone_matrices(instance.parents, instance.ref_pose, {}, true);
  ASSERT_EQ(instance.inverse_bind.size(), reference.size());
  // Bones 2 and 4 have no usable parent, so bone_matrices places them as roots. The product is the
  // identity only if the inverse was taken from that same placement.
  for (std::size_t i = 0; i < reference.size(); ++i) {
    expect_matrix_near(core::mat4_multiply(reference[i], instance.inverse_bind[i]), core::kMat4Identity, "bind");
  }
}

// Each sequence records its position as its move index, which still tells apart sequences whose
// names become equal once lowercased. Frame counts of 0 and 0xFFFFFFFF (-1 when signed) are both
// raised to 1.
TEST(AnimSetLookup, SequencesAndNames) {
  const package::Package names = names_package({"Root", "Walk", "walk", "Idle"});
  const AnimSet set = build_skeletal_instance(
      testing::animation_data({1, 50}, {{.name = 2, .frames = 30, .rate = 30},
                                        {.name = 4, .frames = 0, .rate = 0.5f},
                                        {.name = 3, .frames = 1},
                                        {.name = 77, .frames = 0xFFFFFFFFu},
                                        {.name = 4, .frames = 2}}),
      names);
  EXPECT_EQ(set.bone_names, (std::vector<std::string>{"root", "<bad name>"}));
  ASSERT_EQ(set.sequences.size(), 5u);
  EXPECT_EQ(set.sequences[0], (SequenceInfo{"walk", 0, 30, 30}));
  EXPECT_EQ(set.sequences[1], (SequenceInfo{"idle", 1, 1, 0.5f}));
  EXPECT_EQ(set.sequences[2].frames, 1);
  EXPECT_EQ(set.sequences[3], (SequenceInfo{"<bad name>", 3, 1, 30}));  // a negative count plays one frame
  EXPECT_EQ(set.sequences[4].frames, 2);

  // Of two sequences named alike, the later one is found.
  EXPECT_EQ(find_name_ci(set, "Walk"), 2u);
  EXPECT_EQ(find_name_ci(set, "WALK"), 2u);
  EXPECT_EQ(find_name_ci(set, "IDLE"), 4u);
  EXPECT_EQ(find_name_ci(set, "<BAD NAME>"), 3u);
  EXPECT_EQ(find_name_ci(set, "Run"), std::nullopt);
  // Null animation data still builds a set that can be searched; it just matches nothing.
  EXPECT_EQ(find_name_ci(build_skeletal_instance(nullptr, names), "walk"), std::nullopt);

  const std::vector<std::string> bones{"root", "spine", "spine"};
  // Here the first match wins, index 1 of the two spines, the opposite of find_name_ci. The whole
  // name has to match, so a prefix finds nothing.
  EXPECT_EQ(name_eq_ci(bones, "SPINE"), 1u);
  EXPECT_EQ(name_eq_ci(bones, "spin"), std::nullopt);
  EXPECT_EQ(name_eq_ci({}, "root"), std::nullopt);
}

// The map has one entry per mesh bone, holding the index of the animation bone with that name. The
// animation lists its bones as 4, 2, 1, 2, so the mesh's root finds index 2 and its spine finds
// index 1, the earlier of the two duplicates.
TEST(AnimSetLookup, BoneMapLeavesBonesTheAnimationLacks) {
  const package::Package names = testing::skeleton_names();
  const SkeletalInstance mesh = build_mesh_instance(testing::three_bone_mesh(), names);
  const AnimSet set = build_skeletal_instance(testing::animation_data({4, 2, 1, 2}, {}), names);
  EXPECT_EQ(map_bone_names(set.bone_names, mesh), (BoneMap{2u, 1u, std::nullopt}));
  EXPECT_EQ(map_bone_names({}, mesh), (BoneMap{std::nullopt, std::nullopt, std::nullopt}));
}

// The origin is subtracted before scaling: (2, 0, 1) less (1, 0, 0) is (1, 0, 1), doubled to (2,
// 0, 2), and the yaw then carries X to Y, giving (0, 2, 2). Scaling first would not send the mesh
// origin to zero.
TEST(MeshPlacement, ScaleOriginAndRotation) {
  assets::SkeletalMeshData mesh;
  mesh.body.scale = {2, 2, 2};
  mesh.body.mesh_origin = {1, 0, 0};
  mesh.body.rot_origin = {0, 16384, 0};  // a quarter turn of yaw: X to Y
  const core::Mat4 m = actor_local_to_world(mesh);
  const core::Vec3 origin = core::mat4_transform_point(m, {1, 0, 0});
  const core::Vec3 ahead = core::mat4_transform_point(m, {2, 0, 1});
  EXPECT_NEAR(core::vec_length(origin), 0.0f, 1e-6f);
  EXPECT_NEAR(ahead.x, 0.0f, 1e-6f);
  EXPECT_NEAR(ahead.y, 2.0f, 1e-6f);
  EXPECT_NEAR(ahead.z, 2.0f, 1e-6f);
}

// A zero or NaN X axis has no direction to measure, so the result is the zero rotator rather than
// angles computed from bad numbers.
TEST(MatrixToRotator, RoundTripsAndDegenerateColumns) {
  EXPECT_EQ(matrix_to_rotator(core::kMat4Identity), (Rotator{0, 0, 0}));
  core::Mat4 flat = core::kMat4Identity;
  flat[0] = {0, 0, 0, 0};
  EXPECT_EQ(matrix_to_rotator(flat), (Rotator{0, 0, 0}));
  flat[0] = {qv7::testing::kNaN, 1, 0, 0};
  EXPECT_EQ(matrix_to_rotator(flat), (Rotator{0, 0, 0}));
  // Yaw and roll stay within half a turn (32768) and pitch within a quarter turn (16384). Inside
  // those ranges a rotation has a single set of angles, so exact comparison is fair.
  for (const Rotator r : {Rotator{0, 16384, 0}, Rotator{4000, -12000, 3000}, Rotator{-8000, 30000, -20000},
                          Rotator{16000, 100, 32000}}) {
    EXPECT_EQ(matrix_to_rotator(rotator_matrix(r)), r) << r.pitch << " " << r.yaw << " " << r.roll;
    EXPECT_EQ(matrix_to_rotator(rotator_matrix(r, 3.0f)), r) << "scaled";
  }
}

// Rotations print with three decimals and positions with one, so 1.26 shows as 1.3. A list with
// one key prints it as both first and last, and an empty list prints dashes.
TEST(DumpAnimTrack, Lines) {
  assets::AnimTrack full;
  full.flags = 0x1f;
  full.times = {0, 0.5f};
  full.rotations = {{0, 0, 0.70710677f, 0.70710677f}, {0.1234567f, -0.5f, 0, 1}};
  full.positions = {{1.26f, 2, -3.06f}};
  assets::AnimTrack bare;
  bare.positions = {{0, 0, 0}, {1, 2, 3}};
  const package::Package names = names_package({"Root", "Seq"});
  AnimSet set = build_skeletal_instance(
      testing::animation_data({1}, {{.name = 2, .tracks = {full, bare}}}), names);
  set.sequences.push_back({"orphan", 9, 1, 30});  // its move does not exist

  EXPECT_EQ(dump_anim_track(set, 0, 0),
            "flags 0x1f times 2 rotations 2 positions 1 | rot first (0.000,0.000,0.707,0.707) last "
            "(0.123,-0.500,0.000,1.000) | pos first (1.3,2.0,-3.1) last (1.3,2.0,-3.1)");
  EXPECT_EQ(dump_anim_track(set, 0, 1),
            "flags 0x0 times 0 rotations 0 positions 2 | rot first - last - | pos first (0.0,0.0,0.0) last "
            "(1.0,2.0,3.0)");
  EXPECT_EQ(dump_anim_track(set, 0, 2), "no track");
  // A missing move and a sequence index past the list both give an empty string, whereas a missing
  // track inside an existing move gives "no track".
  EXPECT_EQ(dump_anim_track(set, 1, 0), "");
  EXPECT_EQ(dump_anim_track(set, 2, 0), "");
}

// Alpha blends from no rotation to the full one and is clamped at 1. NaN has to end up as the
// identity, or it would spread into the bone's matrix.
TEST(BoneRotations, BlendFromIdentity) {
  const std::vector<std::string> names{"root", "spine"};
  const Rotator quarter_yaw{0, 16384, 0};
  auto override_at = [&](float alpha) {
    return bone_local_pose(names, {"SPINE", quarter_yaw.pitch, quarter_yaw.yaw, quarter_yaw.roll, alpha});
  };
  const struct {
    const char* what;
    float alpha;
    core::Mat4 expected;
  } cases[] = {
      {"alpha 0", 0.0f, core::kMat4Identity},
      {"NaN alpha", qv7::testing::kNaN, core::kMat4Identity},
      {"alpha 1", 1.0f, rotator_matrix(quarter_yaw)},
      {"alpha 2 acts as 1", 2.0f, rotator_matrix(quarter_yaw)},
      {"alpha 0.5 turns half way", 0.5f, rotator_matrix({0, 8192, 0})},
  };
  for (const auto& c : cases) {
    const std::optional<BoneMatrixOverride> o = override_at(c.alpha);
    ASSERT_TRUE(o.has_value()) << c.what;
    EXPECT_EQ(o->bone, 1u) << c.what;
    expect_matrix_near(o->matrix, c.expected, c.what);
  }
  // A rotation of more than half a turn still comes out whole.
  const std::optional<BoneMatrixOverride> far = bone_local_pose(names, {"root", 9000, -30000, 12000, 1});
  ASSERT_TRUE(far.has_value());
  expect_matrix_near(far->matrix, rotator_matrix({9000, -30000, 12000}), "far");

  EXPECT_FALSE(bone_local_pose(names, {"tail", 0, 100, 0, 1}).has_value());
  // The unknown "tail" is dropped and the rest keep list order, not bone order. That order matters
  // to bone_matrices, which multiplies overrides of one bone in sequence.
  const std::vector<BoneRotationOverride> list{
      {"tail", 0, 100, 0, 1}, {"Spine", 0, 16384, 0, 1}, {"ROOT", 16384, 0, 0, 1}};
  const std::vector<BoneMatrixOverride> collected = collect_anim_sequences(names, list);
  ASSERT_EQ(collected.size(), 2u);
  EXPECT_EQ(collected[0].bone, 1u);
  EXPECT_EQ(collected[1].bone, 0u);
  // Only the names are filled in, since matching bones by name needs nothing else from the mesh.
  SkeletalInstance mesh;
  mesh.bone_names = names;
  EXPECT_EQ(collect_bone_samples(list, mesh).size(), 2u);
}

}  // namespace
}  // namespace qv7::anim
