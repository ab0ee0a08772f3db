// The package tool over the generated demo game: every export decodes
// exactly and every texture exports.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "pkg/pkg_main.h"
#include "support/demo_game.h"
#include "support/temp_dir.h"

namespace qv7::pkg {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

Outcome run(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int code = pkg_main(args, out, err);
  return {code, out.str(), err.str()};
}

TEST(DemoGamePkg, CheckFindsNoProblemsAndEveryTextureExports) {
  testing::TempDir dir;
  const fs::path game = dir.path() / "demo-game";
  std::string error;
  ASSERT_TRUE(testing::write_demo_game(game, &error)) << error;

  const Outcome check = run({"check", game.string()});
  EXPECT_EQ(check.code, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("packages: 7 read, 0 failed\n"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find(" 0 with leftover bytes, 0 errors\n"), std::string::npos) << check.out;

  const fs::path out_dir = dir.path() / "textures";
  const Outcome textures = run({"textures", game.string(), "DemoTextures", out_dir.string()});
  EXPECT_EQ(textures.code, 0) << textures.out << textures.err;
  int pngs = 0;
  for (const auto& entry : fs::directory_iterator(out_dir)) {
    if (entry.path().extension() == ".png") ++pngs;
  }
  EXPECT_EQ(pngs, 6);
}

}  // namespace
}  // namespace qv7::pkg
