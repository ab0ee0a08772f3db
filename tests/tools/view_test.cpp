// qv7-view: its command line, the camera text, durations, and the shot
// command's errors and output.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "render/gpu_fixture.h"
#include "support/demo_game.h"
#include "support/package_builder.h"
#include "support/tag_writer.h"
#include "support/temp_dir.h"
#include "support/temp_game_folder.h"
#include "tool_harness.h"
#include "view/camera_text.h"
#include "core/duration_text.h"
#include "view/shot.h"
#include "view/view_main.h"

namespace qv7::view {
namespace {

namespace fs = std::filesystem;
using testing::ToolOutcome;
using testing::run_viewer;

using namespace std::chrono_literals;

// Every case must end with exit code 2 and the same text on the error stream. The command word is
// matched with its case, so "Shot" fails although its argument count would do. "shot" and "pose"
// are real commands that fail by being one operand short: shot needs three, pose needs four.
TEST(ViewCommandLineTest, MalformedCommandLinesGetTheUsageText) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"Shot", "a", "b", "c"},
      {"shots", "a", "b", "c"},
      {"shot", "a", "b"},
      {"pose", "a", "b", "c"},
      {"view", "a", "b", "c"},
  };
  for (const auto& args : cases) {
    const ToolOutcome result = run_viewer(args);
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.err,
              "usage: qv7-view shot <QV7 folder> <map> <out.png> [x,y,z,pitch,yaw]\n"
              "       qv7-view play <QV7 folder> <map> <out.png> [ticks]\n");
  }
}

// The whole text has to be a number that fits 32 unsigned bits. 4294967295 is the largest
// accepted; one more falls back to 60 instead of wrapping to 0 or clamping. A leading plus is
// allowed, but a minus, a space or a lone sign gives 60.
TEST(ViewCommandLineTest, TickCountsAreUnsignedDecimalsElseSixty) {
  const std::pair<std::optional<std::string_view>, uint32_t> cases[] = {
      {"+5", 5},       {"0", 0},    {"4294967295", 4294967295u}, {"-5", 60}, {"", 60},
      {"five", 60},    {"+", 60},   {" 5", 60},                  {"4294967296", 60},
      {std::nullopt, 60},
  };
  for (const auto& [text, ticks] : cases) {
    EXPECT_EQ(play_ticks_argument(text), ticks) << text.value_or("(absent)");
  }
}

TEST(ViewCommandLineTest, PoseFramesAreFloatsElseZero) {
  EXPECT_EQ(pose_frame_argument("2.5"), 2.5f);
  EXPECT_EQ(pose_frame_argument("x"), 0.0f);
  EXPECT_EQ(pose_frame_argument(""), 0.0f);
  EXPECT_EQ(pose_frame_argument(std::nullopt), 0.0f);
  EXPECT_EQ(pose_frame_argument("-inf"), -std::numeric_limits<float>::infinity());
  // NaN compares unequal to everything, itself included, so EXPECT_EQ cannot be used here.
  EXPECT_TRUE(std::isnan(pose_frame_argument("NaN")));
}

TEST(CameraTextTest, NumbersAreTrimmedAndEveryPieceMustParse) {
  // value() demands that all five pieces parsed, so this one line also covers the spaces, the tab,
  // the exponent, inf and NaN, although only the first number is compared.
  EXPECT_EQ(*parse_camera(" 1 ,2.5,\t-3e2 , inf,NaN").value().begin(), 1.0f);
  // The trailing comma makes a sixth, empty piece. Parsing stops on it before the pieces are
  // counted, so the error speaks of an empty string and not of the x,y,z,pitch,yaw form.
  EXPECT_EQ(parse_camera("1,2,3,4,5,").error(), "cannot parse float from empty string");
  EXPECT_EQ(parse_camera("").error(), "cannot parse float from empty string");
  EXPECT_EQ(parse_camera("1,x,3").error(), "invalid float literal");
  // Here each piece is a valid number, so the count check in camera_from_text is what refuses
  // three, and below six.
  EXPECT_EQ(camera_from_text("1,2,3").error(), "camera is x,y,z,pitch,yaw");
  EXPECT_EQ(camera_from_text("1,2,3,4,5,6").error(), "camera is x,y,z,pitch,yaw");
}

// Truncation differs from rounding down for negatives: -16384.7 becomes -16384, not -16385. Values
// outside int32_t, such as 1e10, clamp to its limits and NaN becomes 0; a bare cast of either
// would be undefined behaviour in C++.
TEST(CameraTextTest, PitchAndYawTruncateTowardZeroAndSaturate) {
  struct Case {
    const char* text;
    int32_t pitch, yaw;
  };
  const Case cases[] = {
      {"0,0,0,100.9,-0.5", 100, 0},
      {"0,0,0,1e10,-1e10", std::numeric_limits<int32_t>::max(),
       std::numeric_limits<int32_t>::min()},
      {"0,0,0,NaN,-16384.7", 0, -16384},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto camera = camera_from_text(c.text);
    ASSERT_TRUE(camera.ok());
    EXPECT_EQ(camera->pitch, c.pitch);
    EXPECT_EQ(camera->yaw, c.yaw);
    EXPECT_EQ(camera->roll, 0);
    EXPECT_EQ(camera->fov, 90.0f);
  }
}

TEST(ShotTest, TheDefaultCameraStandsAtTheFirstPlayerStart) {
  render::Scene scene;
  EXPECT_EQ(choose_camera(std::nullopt, scene).error(), "map has no player start; give a camera");
  scene.player_starts.push_back({{100, 200, 50}, {0, 16384, 77}});
  scene.player_starts.push_back({{9, 9, 9}, {}});
  const auto camera = choose_camera(std::nullopt, scene);
  ASSERT_TRUE(camera.ok());
  EXPECT_EQ(camera->x, 100.0f);
  EXPECT_EQ(camera->y, 200.0f);
  // The start's z of 50 is raised by 40 to give the eye height; x and y are taken as they are.
  EXPECT_EQ(camera->z, 90.0f);
  EXPECT_EQ(camera->pitch, 0);
  EXPECT_EQ(camera->yaw, 16384);
  // The start's roll of 77 is dropped, so the view stays level.
  EXPECT_EQ(camera->roll, 0);
  EXPECT_EQ(camera->fov, 90.0f);
  // A given camera wins, even an empty one.
  EXPECT_EQ(choose_camera(std::string(), scene).error(), "cannot parse float from empty string");
}

// The fraction keeps every digit down to the nanosecond and loses its trailing zeros: 86500us is
// 86.5ms, 1000001ns is 1.000001ms, and 2s has no point at all. 250us is under one millisecond, so
// it stays in microseconds.
TEST(ShotTest, DurationsUseTheLargestUnitWithAWholePart) {
  EXPECT_EQ(core::duration_text(1204533us), "1.204533s");
  EXPECT_EQ(core::duration_text(86500us), "86.5ms");
  EXPECT_EQ(core::duration_text(250us), "250\u00b5s");
  EXPECT_EQ(core::duration_text(999ns), "999ns");
  EXPECT_EQ(core::duration_text(0ns), "0ns");
  EXPECT_EQ(core::duration_text(2s), "2s");
  EXPECT_EQ(core::duration_text(1000001ns), "1.000001ms");
}

// A game folder whose map has no level and, optionally, one player start
// (its class defined in the map, below a class named Actor).
fs::path write_map(const testing::TempGameFolder& game, bool with_start) {
  testing::PackageBuilder b;
  const auto actor = b.add_export({.name = b.name("Actor"), .body = {0}});
  // The class body is just the reference to its super, cut to one byte. That holds only while the
  // reference is small, so Actor is added first, which also makes its reference available here.
  testing::ByteVec super{static_cast<uint8_t>(actor)};
  const auto start = b.add_export({.name = b.name("PlayerStart"), .body = super});
  // Without the instance the PlayerStart class is still in the map, but the scene counts 0 player
  // starts.
  if (with_start) {
    testing::ByteWriter location;
    location.f32(0).f32(0).f32(0);
    b.add_export({.class_ref = start,
                  .name = b.name("PlayerStart0"),
                  .body = testing::property_list({{.name = b.name("Location"),
                                                   .type = testing::tag_type::kStruct,
                                                   .data = location.take(),
                                                   .struct_name = b.name("Vector")}},
                                                 b.name("None"))});
  }
  return game->package("Maps/Room.unr", b.build().bytes);
}

TEST(ShotTest, ErrorsComeAfterTheSceneLine) {
  testing::TempGameFolder game;
  write_map(game, false);
  const std::string root = game.root().string();
  const std::string out = (game.root() / "out.png").string();

  ToolOutcome result = run_viewer({"shot", root, "Room", out});
  EXPECT_EQ(result.code, 1);
  // The compared prefix stops before the build time, which differs from run to run.
  EXPECT_TRUE(result.err.starts_with(
      "scene: 0 batches, 0 textures, SceneStats { bsp_triangles: 0, static_meshes: 0, "
      "mesh_triangles: 0, missing_textures: 0, terrain_triangles: 0 }, 0 player starts, built in "))
      << result.err;
  EXPECT_TRUE(result.err.ends_with("\nerror: map has no player start; give a camera\n"))
      << result.err;

  result = run_viewer({"shot", root, "Room", out, "1,2,3"});
  EXPECT_TRUE(result.err.ends_with("\nerror: camera is x,y,z,pitch,yaw\n")) << result.err;
  result = run_viewer({"shot", root, "Room", out, "1,2,3,4,5,"});
  EXPECT_TRUE(result.err.ends_with("\nerror: cannot parse float from empty string\n"));
  result = run_viewer({"shot", root, "Room", out, "1,2,3,4,five"});
  EXPECT_TRUE(result.err.ends_with("\nerror: invalid float literal\n"));

  // A map that cannot be found fails before a scene is built, so the error is the first thing
  // printed.
  result = run_viewer({"shot", root, "NoSuchMap", out});
  EXPECT_EQ(result.code, 1);
  EXPECT_TRUE(result.err.starts_with("error: ")) << result.err;
  // All five runs name the same output path, so this one check shows that none of them left an
  // image.
  EXPECT_FALSE(fs::exists(out));
}

// Width and height from the PNG's header chunk, which follows the 8-byte
// signature, the chunk length and its type.
std::pair<uint32_t, uint32_t> png_size(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // The vector starts zeroed, so a missing or short file reads as size 0 by 0 or a wrong size and
  // fails the caller's comparison.
  std::vector<unsigned char> head(24);
  in.read(reinterpret_cast<char*>(head.data()), 24);
  auto be32 = [&](size_t at) {
    // PNG stores the high byte first: 0, 0, 5, 0 gives 5 * 256 = 1280. Each byte is widened to
    // uint32_t before the shift, since a high byte of 128 or more would otherwise shift into the
    // sign bit of an int.
    return uint32_t{head[at]} << 24 | uint32_t{head[at + 1]} << 16 | uint32_t{head[at + 2]} << 8 |
           uint32_t{head[at + 3]};
  };
  // 8 signature bytes, 4 of length and 4 of type put the width at 16 and the height at 20, so the
  // 24 bytes read are just enough.
  return {be32(16), be32(20)};
}

TEST(ShotTest, AShotWritesItsImage) {
  render::gpu_test::shared_gpu();
  testing::TempGameFolder game;
  write_map(game, true);
  const fs::path out = game.root() / "out.png";
  // The map is asked for as "room" while the file is Room.unr, so the lookup must ignore case.
  const ToolOutcome result = run_viewer({"shot", game.root().string(), "room", out.string()});
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_NE(result.err.find(", 1 player starts, built in "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("\nGPU: "), std::string::npos) << result.err;
  EXPECT_EQ(png_size(out), (std::pair<uint32_t, uint32_t>{1280, 720}));
}

}  // namespace
}  // namespace qv7::view

namespace qv7::view {
namespace {

// The demo game's room: every texture decodes, the BSP and the meshes are
// all drawn, and the camera comes from the map's player start.
TEST(ShotTest, TheDemoGameRendersFromItsPlayerStart) {
  render::gpu_test::shared_gpu();
  testing::TempDir dir;
  const fs::path root = dir.path() / "demo-game";
  std::string error;
  ASSERT_TRUE(testing::write_demo_game(root, &error)) << error;
  const fs::path out = dir.path() / "demo.png";
  const ToolOutcome result = run_viewer({"shot", root.string(), "Demo", out.string()});
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_NE(result.err.find("missing_textures: 0"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(", 2 player starts, built in "), std::string::npos) << result.err;
  // Finding no zero count would also hold if the scene line were absent; the two checks above have
  // already shown that it was printed.
  EXPECT_EQ(result.err.find("bsp_triangles: 0,"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("static_meshes: 0,"), std::string::npos) << result.err;
  // This overload of file_size throws when the file does not exist, which also fails the test.
  EXPECT_GT(fs::file_size(out), 0u);
}

}  // namespace
}  // namespace qv7::view
