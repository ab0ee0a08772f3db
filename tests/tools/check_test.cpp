// qv7-pkg check over a builder game folder: exports that decode exactly,
// leave bytes over, fail to decode or fail native decoding, a class with no
// native decoder, a file with a bad tag, script bodies and stems in mixed case.

#include <gtest/gtest.h>

#include <sstream>

#include "export_fixtures.h"
#include "pkg/check_command.h"
#include "support/script_package.h"
#include "tool_harness.h"

namespace qv7::pkg {
namespace {

namespace fs = std::filesystem;
using testing::ToolOutcome;
using testing::expect_golden;
using testing::run_pkg;

// The tails folder (textures that read exactly, with leftovers and cut short;
// a palette, a sound, music without a decoder and an export that does not
// decode), plus a script package with a lower-case stem, a plain object with
// bytes over and a file whose tag is wrong.
fs::path check_game(const std::string& test_name) {
  const fs::path game = fixtures::tails_game(test_name);

  testing::ScriptPackageWriter script;
  const testing::ObjRef actor =
      script.add_class({.name = "Gadget", .super = script.import_class("Core", "Object")});
  const testing::ObjRef tick = script.add_function(actor, {.name = "Tick"});
  testing::BytecodeAssembler a = script.assembler();
  a.return_().nothing();
  script.set_script(tick, a.finish());
  testing::PackageBuilder& b = script.builder();
  const std::int32_t none = b.name("None");
  fixtures::ByteVec plain = testing::property_list({}, none);
  plain.push_back(0x11);
  plain.push_back(0x22);
  b.add_export({.class_ref = actor, .name = b.name("Leftover"), .body = plain});
  fixtures::write_file(game, "System", "gamma.u", script.build().bytes);

  fixtures::write_file(game, "Textures", "Zulu.utx", fixtures::ByteVec(64, 0));
  return game;
}

TEST(Check, ReportsMatchGoldenFiles) {
  const fs::path game = check_game("check_golden");
  const std::string count_line = "4 package files under " + game.string() + "\n";

  const ToolOutcome plain = run_pkg({"check", game.string()});
  EXPECT_EQ(plain.code, 1);
  EXPECT_EQ(plain.err, count_line);
  expect_golden(plain.out, "check.txt");

  const ToolOutcome verbose = run_pkg({"check", game.string(), "-v"});
  EXPECT_EQ(verbose.code, 1);
  EXPECT_EQ(verbose.err, count_line + "  Beta\n  gamma\n  Alpha\n  Zulu\n");
  expect_golden(verbose.out, "check_verbose.txt");
}

TEST(Check, PackageFilterMatchesStemIgnoringCase) {
  const fs::path game = check_game("check_filter");
  const std::string count_line = "4 package files under " + game.string() + "\n";

  const ToolOutcome gamma = run_pkg({"check", game.string(), "GAMMA"});
  EXPECT_EQ(gamma.err, count_line);
  EXPECT_NE(gamma.out.find("packages: 1 read, 0 failed\n"), std::string::npos) << gamma.out;

  // A name that matches no package checked nothing: an error, not a clean
  // report.
  const ToolOutcome none = run_pkg({"check", game.string(), "Nothing"});
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(none.err, count_line + "error: package not found: Nothing\n");
  EXPECT_EQ(none.out, "");

  // A package that does not load fails the run though it has no export.
  const ToolOutcome zulu = run_pkg({"check", game.string(), "zulu", "-v"});
  EXPECT_EQ(zulu.code, 1);
  EXPECT_EQ(zulu.out.substr(0, zulu.out.find("exports:")),
            "packages: 0 read, 1 failed\n  Zulu: not a package (tag 0x00000000)\n");
  EXPECT_NE(zulu.out.find("0 with leftover bytes, 1 errors\n"), std::string::npos);
}

TEST(Check, UndecodedNativeDataAloneLeavesExitCodeZero) {
  const fs::path game = check_game("check_music");
  const auto no_decoder = [](std::string_view, const package::Package&, package::Reader&) {
    return NativeOutcome{NativeOutcomeKind::NoDecoder, {}};
  };
  std::ostringstream out, err;
  const CommandResult result = cmd_check(game.string(), "Alpha", false, out, err, no_decoder);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(*result, 0);
  EXPECT_NE(out.str().find("  Texture: 20 exports,"), std::string::npos) << out.str();
}

TEST(Check, MissingFolderIsTheOnlyError) {
  const ToolOutcome o =
      run_pkg({"check", (fixtures::fresh_folder("check_missing") / "absent").string()});
  EXPECT_EQ(o.code, 1);
  EXPECT_TRUE(o.out.empty());
  EXPECT_TRUE(o.err.starts_with("error: ")) << o.err;
}

TEST(Check, ArgumentsFindFolderNameAndFlag) {
  struct Case {
    std::vector<std::string> args;
    std::string folder;
    std::optional<std::string> name;
    bool verbose;
  };
  const Case cases[] = {
      {{"check", "g"}, "g", std::nullopt, false},
      {{"check", "g", "P", "-v"}, "g", "P", true},
      {{"check", "g", "-v", "P"}, "g", "P", true},
      {{"check", "-v", "-x", "P", "Q"}, "-v", "P", true},
      {{"check", "g", "-x", ""}, "g", "", false},
  };
  for (const Case& c : cases) {
    const CheckArgs parsed = parse_check_args(c.args);
    EXPECT_EQ(parsed.folder, c.folder);
    EXPECT_EQ(parsed.package_name, c.name);
    EXPECT_EQ(parsed.verbose, c.verbose);
  }
}

}  // namespace
}  // namespace qv7::pkg
