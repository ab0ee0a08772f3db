// qv7-view pose over a small rig of the builders: the probe tables and the
// height lines on both streams, the pose labels, the errors, and the image.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "render/gpu_fixture.h"
#include "support/anim_package.h"
#include "support/demo_game.h"
#include "support/demo_game_anim.h"
#include "support/material_package.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/temp_game_folder.h"
#include "tool_harness.h"
#include "view/pose.h"
#include "view/view_main.h"

namespace qv7::view {
namespace {

namespace fs = std::filesystem;
using testing::AnimPackageWriter;
using testing::ObjRef;
using testing::ScopedEnv;
using testing::ToolOutcome;

// The rig's box: x 0..10, y -5..5, z 5..15 in mesh space, its bottom on the
// root bone, its top on the tip bone, one top corner shared half and half
// between the long-named bone and the tip (a weight of exactly 0.5 counts
// for neither); the sides of material slot 0, top and bottom of slot 1.
assets::SkeletalMeshData rig_mesh(AnimPackageWriter& w) {
  assets::SkeletalMeshData mesh;
  mesh.body.scale = {1.5f, 1.5f, 1.5f};
  mesh.body.mesh_origin = {5, 0, 5};
  mesh.body.rot_origin = {0, 16384, 0};
  mesh.body.materials = {{0, 0}, {2, 1}};
  mesh.body.textures = {w.writer().import_object("Skins", "Engine", "Texture", "Red"),
                        w.writer().import_object("Gone", "Engine", "Texture", "Lost")};
  mesh.ref_bones = {testing::ref_bone(w, "Root", {0, 0, 0}, -1),
                    testing::ref_bone(w, "ShoulderBladeOfTheLongArm", {0, 0, 5}, 0),
                    testing::ref_bone(w, "Tip", {0, 0, 5}, 1)};
  const float xs[4] = {0, 10, 10, 0};
  const float ys[4] = {-5, -5, 5, 5};
  for (const float z : {5.0f, 15.0f}) {
    for (int k = 0; k < 4; ++k) {
      const auto point = static_cast<uint16_t>(mesh.points.size());
      mesh.points.push_back({xs[k], ys[k], z});
      mesh.wedges.push_back({point, k == 1 || k == 2 ? 1.0f : 0.0f, z > 5 ? 0.0f : 1.0f});
      if (point == 7) {
        mesh.influences.push_back({0.5f, point, 1});
        mesh.influences.push_back({0.5f, point, 2});
      } else {
        mesh.influences.push_back({1.0f, point, static_cast<uint16_t>(z > 5 ? 2 : 0)});
      }
    }
  }
  auto face = [&](int a, int b, int c, uint8_t material) {
    mesh.faces.push_back({static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<uint16_t>(c),
                          material, 0, 0});
  };
  face(0, 3, 2, 1);
  face(0, 2, 1, 1);
  face(4, 5, 6, 1);
  face(4, 6, 7, 1);
  for (int a = 0; a < 4; ++a) {
    const int c = (a + 1) % 4;
    face(a, c, c + 4, 0);
    face(a, c + 4, a + 4, 0);
  }
  return mesh;
}

// Root and Tip only: the long-named bone has no track. "Wiggle" lifts and
// shifts the tip over its four frames; "Still" stores no frames at all.
assets::MeshAnimationData rig_animation(AnimPackageWriter& w) {
  assets::MeshAnimationData anim;
  anim.bones = {testing::anim_bone(w, "Root"), testing::anim_bone(w, "Tip")};
  auto still = [](core::Vec3 at) {
    assets::AnimTrack t;
    t.times = {0};
    t.rotations = {{0, 0, 0, 1}};
    t.positions = {at};
    return t;
  };
  assets::AnimMove wiggle;
  wiggle.track_time = 1.0f;
  assets::AnimTrack tip;
  tip.times = {0, 0.5f};
  tip.rotations = {{0, 0, 0, 1}, {0, 0, 0, 1}};
  tip.positions = {{0, 0, 5}, {0, 3, 7}};
  wiggle.tracks = {still({0, 0, 0}), tip};
  assets::AnimMove rest;
  rest.track_time = 1.0f;
  rest.tracks = {still({0, 0, 0}), still({0, 0, 5})};
  anim.moves = {wiggle, rest};
  anim.sequences = {testing::anim_sequence(w, "Wiggle", 4, 10), testing::anim_sequence(w, "Still", 0, 10)};
  return anim;
}

// Animations/Rig.ukx holds Rig.Body (animated by RigAnims.RigAnim),
// Rig.Plain (no animation) and Husk (a SkeletalMesh with no native data);
// Textures/Skins.utx the red texture the body's first material names.
void write_rig_game(const testing::TempGameFolder& game) {
  game->package("System/Engine.u", testing::engine_material_classes().bytes);
  testing::MaterialPackageWriter skins;
  std::vector<uint8_t> red;
  for (int i = 0; i < 4; ++i) red.insert(red.end(), {0, 0, 255, 255});
  skins.add_texture({.name = "Red", .format = testing::kFormatRgba8, .width = 2, .height = 2, .pixels = red});
  game->package("Textures/Skins.utx", skins.build().bytes);

  AnimPackageWriter anims;
  anims.add_animation("RigAnim", rig_animation(anims));
  game->package("Animations/RigAnims.ukx", anims.build());

  AnimPackageWriter rig;
  const ObjRef group = rig.writer().add_object(rig.writer().import_class("Core", "Package"), 0, "Rig", {});
  const ObjRef animation = rig.writer().import_object("RigAnims", "Engine", "MeshAnimation", "RigAnim");
  rig.add_skeletal_mesh("Body", rig_mesh(rig), animation, group);
  rig.add_skeletal_mesh("Plain", rig_mesh(rig), 0, group);
  rig.add_husk("SkeletalMesh", "Husk");
  game->package("Animations/Rig.ukx", rig.build());
}

class PoseTest : public render::gpu_test::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    write_rig_game(game_);
  }

  ToolOutcome pose(const std::string& mesh, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"pose", game_.root().string(), "Rig", mesh, output().string()};
    args.insert(args.end(), more.begin(), more.end());
    return testing::run_viewer(args, testing::validated_gpu());
  }
  fs::path output() const { return game_.root() / "pose.png"; }

  testing::TempGameFolder game_;
  ScopedEnv probe_seq_{"QV7_PROBE_SEQ", std::nullopt};
  ScopedEnv probe_skin_{"QV7_PROBE_SKIN", std::nullopt};
  ScopedEnv pose_debug_{"QV7_POSE_DEBUG", std::nullopt};
};

TEST_F(PoseTest, EveryProbeOfTheRig) {
  const ScopedEnv seq("QV7_PROBE_SEQ", "WIGGLE"), skin("QV7_PROBE_SKIN", ""), debug("QV7_POSE_DEBUG", "");
  const ToolOutcome result = pose("Rig.Body", {"Wiggle", "2"});
  ASSERT_EQ(result.code, 0) << result.err;
  testing::expect_golden("out:\n" + result.out + "err:\n" + result.err, "view_pose_rig.txt");

  // The box stands in the middle of the black image.
  const testing::Image image = testing::read_png(output());
  ASSERT_EQ(image.width, kPoseImageSize);
  ASSERT_EQ(image.height, kPoseImageSize);
  auto pixel = [&](uint32_t x, uint32_t y) { return render::gpu_test::pixel_at(image.rgba, image.width, x, y); };
  EXPECT_NE(pixel(400, 400), (std::array<uint8_t, 4>{0, 0, 0, 255}));
  EXPECT_EQ(pixel(10, 10), (std::array<uint8_t, 4>{0, 0, 0, 255}));
  EXPECT_EQ(pixel(790, 790), (std::array<uint8_t, 4>{0, 0, 0, 255}));
}

// The label names what was asked for; the heights show what was posed.
TEST_F(PoseTest, LabelsAndTheirPoses) {
  const std::string reference_heights = "vertex z from 0.0 to 15.0 (origin at 0)\n";
  struct Case {
    std::string mesh;
    std::vector<std::string> more;
    std::string label;
    std::string posed_heights;  // empty: other than the reference pose's
  };
  const Case cases[] = {
      {"Rig.Body", {}, "None frame 0", reference_heights},
      {"Rig.Body", {"Missing", "3"}, "Some(\"Missing\") frame 3", reference_heights},
      {"Rig.Body", {"Wiggle", "NaN"}, "Some(\"Wiggle\") frame NaN", reference_heights},
      {"Rig.Body", {"wiggle", "1.5"}, "Some(\"wiggle\") frame 1.5", ""},
      {"Rig.Body", {"Wiggle", "x"}, "Some(\"Wiggle\") frame 0", reference_heights},
      {"Rig.Plain", {"Wiggle", "2"}, "reference", reference_heights},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ToolOutcome result = pose(c.mesh, c.more);
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.err.find("posing " + c.label + "\n"), std::string::npos) << result.err;
    const std::string posed = "posed " + c.label + ": ";
    const size_t at = result.out.find(posed);
    ASSERT_NE(at, std::string::npos) << result.out;
    const std::string heights = result.out.substr(at + posed.size());
    if (c.posed_heights.empty()) {
      EXPECT_NE(heights, reference_heights);
    } else {
      EXPECT_EQ(heights, c.posed_heights);
    }
    // Only an animated mesh lists its skeleton.
    EXPECT_EQ(result.err.starts_with("3 bones, 2 mapped; 2 sequences: wiggle(4) still(1)\n"),
              c.mesh == "Rig.Body");
  }
}

TEST_F(PoseTest, ASequenceStoredWithoutFramesProbesOneStillFrame) {
  const ScopedEnv seq("QV7_PROBE_SEQ", "Still");
  const ToolOutcome result = pose("Rig.Body");
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_TRUE(result.out.starts_with(
      "Still: 1 frames at 10 per second\n"
      "  bone 0 root                 travels x 0.0 y 0.0 z 0.0\n"))
      << result.out;
  // A name that is not a sequence probes nothing.
  const ScopedEnv other("QV7_PROBE_SEQ", "Run");
  EXPECT_TRUE(pose("Rig.Body").out.starts_with("mesh Rig.Body: "));
}

TEST_F(PoseTest, Errors) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"pose", game_.root().string(), "Nope", "Rig.Body", output().string()}, "package not found: Nope"},
      // Only the whole chain of outers names the mesh.
      {{"pose", game_.root().string(), "Rig", "Body", output().string()}, "no such skeletal mesh"},
      {{"pose", game_.root().string(), "RigAnims", "RigAnim", output().string()}, "no such skeletal mesh"},
      {{"pose", game_.root().string(), "Rig", "Husk", output().string()}, "mesh does not decode"},
      {{"pose", game_.root().string(), "Rig", "Rig.Plain", (game_.root() / "no" / "p.png").string()}, ""},
  };
  for (const auto& [args, error] : cases) {
    const ToolOutcome result = testing::run_viewer(args, testing::validated_gpu());
    EXPECT_EQ(result.code, 1) << args[3];
    if (!error.empty()) {
      EXPECT_EQ(result.err, "error: " + error + "\n");
      EXPECT_EQ(result.out, "");
    }
    EXPECT_TRUE(result.err.ends_with("\n") && result.err.find("error: ") != std::string::npos) << result.err;
  }
  EXPECT_FALSE(fs::exists(output()));
}

// The demo's figure in mid-stride: its lines, with every probe on, and its
// image.
TEST_F(PoseTest, TheDemoFigureWalking) {
  const testing::TempDir dir;
  const fs::path demo = dir.path() / "demo-game";
  std::string error;
  ASSERT_TRUE(testing::write_demo_game(demo, &error)) << error;
  const ScopedEnv seq("QV7_PROBE_SEQ", "Walk"), skin("QV7_PROBE_SKIN", ""), debug("QV7_POSE_DEBUG", "");
  const fs::path image_path = dir.path() / "walk.png";
  const ToolOutcome result =
      testing::run_viewer({"pose", demo.string(), std::string(testing::kDemoAnimPackage),
                           std::string(testing::demo::kFigureMesh), image_path.string(), "Walk", "10"},
                          testing::validated_gpu());
  ASSERT_EQ(result.code, 0) << result.err;
  testing::expect_golden("out:\n" + result.out + "err:\n" + result.err, "view_pose_demo_walk.txt");
  const testing::Image image = testing::read_png(image_path);
  ASSERT_EQ(image.width, kPoseImageSize);
  bool drawn = false;  // some pixel is not black
  for (size_t at = 0; at + 3 < image.rgba.size() && !drawn; at += 4) {
    drawn = image.rgba[at] != 0 || image.rgba[at + 1] != 0 || image.rgba[at + 2] != 0;
  }
  EXPECT_TRUE(drawn);
}

}  // namespace
}  // namespace qv7::view
