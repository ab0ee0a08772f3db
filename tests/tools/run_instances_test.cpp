// `qv7-run instances` over small builder folders, and over the demo game.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run/map_names.h"
#include "support/demo_game.h"
#include "support/script_library.h"
#include "support/script_package.h"
#include "support/tag_writer.h"
#include "support/temp_dir.h"
#include "support/temp_game_folder.h"
#include "tool_harness.h"

namespace qv7::run {
namespace {

namespace fs = std::filesystem;
using testing::ObjRef;
using testing::ScriptPackageWriter;
using testing::TagSpec;
using testing::ToolOutcome;
using testing::run_runner;
namespace tag_type = testing::tag_type;

TagSpec int_tag(ScriptPackageWriter& w, std::string_view name, std::int32_t value) {
  return {.name = w.name(name), .type = tag_type::kInt, .data = testing::le_i32(value)};
}

// Game.u holds Thing with an Int property Health.
void write_game_package(const testing::TempGameFolder& game) {
  ScriptPackageWriter w;
  const ObjRef object = testing::import_core_object(w);
  const ObjRef thing = w.add_class({.name = "Thing", .super = object});
  w.add_property(thing, {.name = "Health", .type = testing::PropertyType::Int});
  game->package("System/Game.u", w.build().bytes);
}

// Alpha: a class of its own (not counted), two scripted Things (three tags),
// an object of a class the database does not know, a Thing whose bytes do
// not decode (native-only as well) and a deleted object.
testing::ByteVec alpha_map() {
  ScriptPackageWriter w;
  const ObjRef object = testing::import_core_object(w);
  const ObjRef thing = w.import_class("Game", "Thing");
  w.add_class({.name = "MapLocal", .super = object});
  w.add_object(thing, 0, "Thing0", {int_tag(w, "Health", 5)});
  w.add_object(thing, 0, "Thing1", {int_tag(w, "Health", 6), int_tag(w, "Health", 7)});
  w.add_object(w.import_class("Engine", "Mystery"), 0, "Mystery0", {});
  const ObjRef broken = w.add_object(thing, 0, "Broken", {});
  w.builder().export_at(broken).body = {0x7F, 0x7F, 0x7F, 0x7F};
  const ObjRef gone = w.add_object(
      w.import_class("Core", "Package"), 0, "Gone",
      {{.name = w.name("bDeleteMe"), .type = tag_type::kBool, .bool_value = true}});
  const testing::ByteVec extra = testing::property_list(
      {{.name = w.name("Tag"), .type = tag_type::kName, .data = {0}}}, w.none());
  testing::ByteVec& body = w.builder().export_at(gone).body;
  body.insert(body.end(), extra.begin(), extra.end());
  return w.build().bytes;
}

// Beta: one Thing with a tag naming no property of its class.
testing::ByteVec beta_map() {
  ScriptPackageWriter w;
  const ObjRef thing = w.import_class("Game", "Thing");
  w.add_object(thing, 0, "Thing0", {int_tag(w, "Bogus", 1)});
  return w.build().bytes;
}

class InstancesCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_standard_library(game_.game());
    write_game_package(game_);
    game_->package("Maps/alpha.unr", alpha_map());
    game_->package("Maps/Beta.UNR", beta_map());
    game_->package("Maps/gamma.u", beta_map());  // no map: wrong extension
  }
  std::string folder() const { return game_.root().string(); }
  testing::TempGameFolder game_;
};

TEST_F(InstancesCommand, CountsAndTagGrowthPerMapSelection) {
  struct Case {
    std::vector<std::string> extra;
    std::string line;
    int code;
  };
  const std::vector<Case> cases = {
      {{},
       "2 maps, 3 scripted objects, 2 objects of native-only classes, 1 deleted actors skipped; "
       "3 tags applied, 1 unknown, 0 mismatched, 0 unresolved objects\n",
       1},
      {{"ALPHA"},
       "1 maps, 2 scripted objects, 2 objects of native-only classes, 1 deleted actors skipped; "
       "3 tags applied, 0 unknown, 0 mismatched, 0 unresolved objects\n",
       0},
      {{"beta"},
       "1 maps, 1 scripted objects, 0 objects of native-only classes, 0 deleted actors skipped; "
       "0 tags applied, 1 unknown, 0 mismatched, 0 unresolved objects\n",
       1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"instances", folder()};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ToolOutcome o = run_runner(args);
    SCOPED_TRACE(c.extra.empty() ? std::string("every map") : c.extra[0]);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.code, c.code);
    ASSERT_FALSE(o.out.empty());
    EXPECT_EQ(o.out.substr(0, o.out.find('\n') + 1), c.line);
  }
  // Same letters but another length, a package that is no map, and no such
  // file: a name that selects no map is an error, not a clean count of
  // nothing.
  for (const std::string name : {"alph", "gamma", "delta"}) {
    const ToolOutcome o = run_runner({"instances", folder(), name});
    EXPECT_EQ(o.code, 1) << name;
    EXPECT_EQ(o.out, "") << name;
    EXPECT_EQ(o.err, "error: no map named " + name + "\n");
  }
}

// The class loading's own problems come first in the list, and its totals
// set the exit code even when there is no map to add anything.
TEST(InstancesReport, ClassProblemsAreListedAndSetTheExitCode) {
  testing::TempGameFolder game;
  testing::write_standard_library(game.game());
  ScriptPackageWriter w;
  const ObjRef object = testing::import_core_object(w);
  const ObjRef thing = w.add_class({.name = "Thing", .super = object});
  w.set_defaults(thing, {int_tag(w, "Bogus", 1)});
  game->package("System/Game.u", w.build().bytes);

  const ToolOutcome o = run_runner({"instances", game.root().string()});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, "");
  const std::string zeros =
      "0 maps, 0 scripted objects, 0 objects of native-only classes, 0 deleted actors skipped; "
      "0 tags applied, 0 unknown, 0 mismatched, 0 unresolved objects\n";
  ASSERT_EQ(o.out.substr(0, zeros.size()), zeros);
  EXPECT_NE(o.out.find("\n  "), std::string::npos) << o.out;  // the problem text follows
}

TEST(InstancesReport, UnreadableMapEndsTheCommand) {
  testing::TempGameFolder game;
  testing::write_standard_library(game.game());
  game->package("Maps/Broken.unr", testing::ByteVec{1, 2, 3});
  const ToolOutcome o = run_runner({"instances", game.root().string()});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err.rfind("error: ", 0), 0u) << o.err;
}

TEST(MapNames, UnrInAnyCaseInFileOrder) {
  const std::vector<fs::path> files = {"/g/Maps/beta.UNR", "/g/System/gamma.u",
                                       "/g/Maps/Alpha.unr", "/g/Maps/x.unr.bak",
                                       "/g/Maps/odd\xff.Unr", "/g/Maps/.unr"};
  EXPECT_EQ(collect_map_names(files),
            (std::vector<std::string>{"beta", "Alpha", "odd\xEF\xBF\xBD"}));
}

TEST(DemoGameRun, InstancesReports) {
  testing::TempDir dir;
  const fs::path game = dir.path() / "demo-game";
  std::string error;
  ASSERT_TRUE(testing::write_demo_game(game, &error)) << error;
  for (const auto& [args, golden] :
       std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"instances", game.string()}, "run_instances_demo_all.txt"},
           {{"instances", game.string(), "demo"}, "run_instances_demo.txt"}}) {
    const ToolOutcome o = run_runner(args);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err, "");
    testing::expect_golden(o.out, golden);
  }
}

}  // namespace
}  // namespace qv7::run
