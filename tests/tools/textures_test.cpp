// qv7-pkg textures over a builder game folder: PNG files that decode to the
// expected pixels, "skip" lines, the filter and the errors.

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "export_fixtures.h"
#include "tool_harness.h"

namespace qv7::pkg {
namespace {

namespace fs = std::filesystem;
using testing::ToolOutcome;
using testing::file_names;
using testing::run_pkg;
using testing::run_program;
using fixtures::ByteVec;

using testing::Image;
using testing::read_png;

TEST(TextureExport, WritesTopMipsAndSkipsWhatCannotBeDrawn) {
  const fs::path game = fixtures::texture_game("textures_all");
  const fs::path out_dir = game / "png" / "walls";
  const ToolOutcome o = run_pkg({"textures", game.string(), "walls", out_dir.string()});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "6 textures written to " + out_dir.string() + ", 4 skipped\n");
  EXPECT_EQ(o.err,
            "skip Walls.Orphan: P8 2x2 (4 bytes)\n"
            "skip Walls.Blank: NoData 1x1 (4 bytes)\n");
  // The escaping name stays inside the folder, and nothing else is left
  // there (no temporary files).
  EXPECT_EQ(file_names(out_dir),
            (std::set<std::string>{"Walls_Grp_Checker.png", "Walls_Glass.png", "Walls_Flame.png",
                                   "Walls_______Escape.png", "Walls_Grp_Tile.png"}));
  EXPECT_EQ(file_names(game), (std::set<std::string>{"Textures", "png"}));

  struct Expected {
    const char* file;
    std::uint32_t width, height;
    ByteVec rgba;
  };
  const Expected cases[] = {
      // Red, green, half-transparent blue, and transparent black past the palette.
      {"Walls_Grp_Checker.png", 2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128, 0, 0, 0, 0}},
      {"Walls_Glass.png", 2, 1, {30, 20, 10, 40, 70, 60, 50, 255}},
      {"Walls_Flame.png", 1, 1, {200, 0, 0, 255}},
      {"Walls_______Escape.png", 1, 1, {3, 2, 1, 255}},
      {"Walls_Grp_Tile.png", 1, 1, {2, 0, 0, 255}},  // the later export won
  };
  for (const Expected& e : cases) {
    const Image image = read_png(out_dir / e.file);
    EXPECT_EQ(image.width, e.width) << e.file;
    EXPECT_EQ(image.height, e.height) << e.file;
    EXPECT_EQ(image.rgba, e.rgba) << e.file;
  }
}

TEST(TextureExport, FilterMatchesAnywhereIgnoringCase) {
  const fs::path game = fixtures::texture_game("textures_filter");
  const fs::path grp_dir = game / "grp";
  const ToolOutcome grp = run_pkg({"textures", game.string(), "Walls", grp_dir.string(), "GRP"});
  ASSERT_EQ(grp.code, 0) << grp.err;
  EXPECT_EQ(grp.out, "3 textures written to " + grp_dir.string() + ", 0 skipped\n");
  EXPECT_EQ(grp.err, "");
  EXPECT_EQ(file_names(grp_dir),
            (std::set<std::string>{"Walls_Grp_Checker.png", "Walls_Grp_Tile.png"}));

  const fs::path none_dir = game / "none";
  const ToolOutcome none =
      run_pkg({"textures", game.string(), "Walls", none_dir.string(), "nothing", "x"});
  ASSERT_EQ(none.code, 0) << none.err;
  EXPECT_EQ(none.out, "0 textures written to " + none_dir.string() + ", 0 skipped\n");
  EXPECT_TRUE(fs::is_directory(none_dir));
  EXPECT_TRUE(fs::is_empty(none_dir));
}

// The program itself: the report on the standard output, "skip" lines on the
// error stream.
TEST(TextureExport, ProgramStreams) {
  const fs::path game = fixtures::texture_game("textures_program");
  const fs::path out_dir = game / "png";
  const ToolOutcome o =
      run_program(QV7_PKG_PROGRAM, {"textures", game.string(), "Walls", out_dir.string()}, game);
  ASSERT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "6 textures written to " + out_dir.string() + ", 4 skipped\n");
  EXPECT_EQ(o.err,
            "skip Walls.Orphan: P8 2x2 (4 bytes)\n"
            "skip Walls.Blank: NoData 1x1 (4 bytes)\n");
}

TEST(TextureExport, Errors) {
  const fs::path game = fixtures::texture_game("textures_errors");
  // A texture whose mip list cannot be read ends the command.
  const ToolOutcome torn =
      run_pkg({"textures", game.string(), "Damaged", (game / "out").string(), "torn"});
  EXPECT_EQ(torn.code, 1);
  EXPECT_EQ(torn.out, "");
  EXPECT_EQ(torn.err, "error: unexpected end of data at 0x3b (needed 4 bytes)\n");

  // Any export that passes the filter must decode, texture or not.
  const ToolOutcome damaged =
      run_pkg({"textures", game.string(), "Damaged", (game / "out").string()});
  EXPECT_EQ(damaged.code, 1);
  EXPECT_EQ(damaged.out, "");
  EXPECT_EQ(damaged.err, "error: unexpected end of data at 0x39 (needed 1 bytes)\n");

  const ToolOutcome missing = run_pkg({"textures", game.string(), "Nope", (game / "out").string()});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err, "error: package not found: Nope\n");

  const fs::path blocked = game / "blocked";
  std::ofstream(blocked) << "x";
  const ToolOutcome o = run_pkg({"textures", game.string(), "Walls", (blocked / "sub").string()});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err.rfind("error: " + (blocked / "sub").string() + ": ", 0), 0u) << o.err;
}

}  // namespace
}  // namespace qv7::pkg
