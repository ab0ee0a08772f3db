// The package tool over the generated demo game: every export decodes
// exactly, every texture exports and the map's baked lighting is reported.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "package/package.h"
#include "package/set.h"
#include "support/demo_game.h"
#include "support/temp_dir.h"
#include "tool_harness.h"

namespace qv7::pkg {
namespace {

namespace fs = std::filesystem;
using testing::ToolOutcome;
using testing::run_pkg;

// Generates the game once in a temporary folder and runs both commands over it. The generation is
// an ASSERT because without a game on disk the later checks would only add misleading failures.
TEST(DemoGamePkg, CheckFindsNoProblemsAndEveryTextureExports) {
  testing::TempDir dir;
  const fs::path game = dir.path() / "demo-game";
  std::string error;
  ASSERT_TRUE(testing::write_demo_game(game, &error)) << error;

  const ToolOutcome check = run_pkg({"check", game.string()});
  EXPECT_EQ(check.code, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("packages: 13 read, 0 failed\n"), std::string::npos) << check.out;
  // The space before the 0 matters: the search is for a substring, so without it a count such as
  // 10 or 20 would match too.
  EXPECT_NE(check.out.find(" 0 with leftover bytes, 0 errors\n"), std::string::npos) << check.out;

  const fs::path out_dir = dir.path() / "textures";
  const ToolOutcome textures =
      run_pkg({"textures", game.string(), "DemoTextures", out_dir.string()});
  EXPECT_EQ(textures.code, 0) << textures.out << textures.err;
  int pngs = 0;
  // Looks at the top level of the folder only, and throws if the folder is absent, which ends the
  // test as a failure.
  for (const auto& entry : fs::directory_iterator(out_dir)) {
    if (entry.path().extension() == ".png") ++pngs;
  }
  EXPECT_EQ(pngs, 9);
}

// The map holds seven static mesh instances, of which the report shows the
// first four, and one model whose six lit sections share its one page.
TEST(DemoGamePkg, LightmapsReportTheMapsInstancesAndModel) {
  testing::TempDir dir;
  const fs::path game = dir.path() / "demo-game";
  std::string error;
  ASSERT_TRUE(testing::write_demo_game(game, &error)) << error;

  auto set = package::open_game(game);
  ASSERT_TRUE(set.ok());
  auto map = package::package_set_load(*set, testing::kDemoMapPackage);
  ASSERT_TRUE(map.ok());
  int instances = 0;
  // The instances are counted in the map's own export table, through the package library and not
  // the tool, so the figure does not depend on what the report prints: ten in the table against
  // four report lines below.
  for (std::size_t i = 0; i < (*map)->exports.size(); ++i) {
    if (package::export_class_name(**map, i) == "StaticMeshInstance") ++instances;
  }
  EXPECT_EQ(instances, 10);

  const ToolOutcome o =
      run_pkg({"lightmaps", game.string(), std::string(testing::kDemoMapPackage)});
  ASSERT_EQ(o.code, 0) << o.err;
  const std::vector<std::string> instance_lines = testing::lines_starting(o.out, "Demo.TheLevel.StaticMeshInstance");
  const std::vector<std::string> model_lines = testing::lines_starting(o.out, "Demo.TheLevel.Model");
  // This has to be an ASSERT, as the lines below index elements 0 and 3.
  ASSERT_EQ(instance_lines.size(), 4u) << o.out;
  EXPECT_TRUE(instance_lines[0].starts_with("Demo.TheLevel.StaticMeshInstance0: ")) << o.out;
  EXPECT_TRUE(instance_lines[3].starts_with("Demo.TheLevel.StaticMeshInstance3: ")) << o.out;
  ASSERT_EQ(model_lines.size(), 1u) << o.out;
  EXPECT_EQ(model_lines[0],
            "Demo.TheLevel.Model0: 12 nodes, 12 sections (6 with a lightmap page), 3 lights, "
            "6 lightmaps, 1 pages");
}

}  // namespace
}  // namespace qv7::pkg
