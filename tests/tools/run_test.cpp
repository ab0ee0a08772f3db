/*
 * Runs the qv7-run commands through run_runner and checks the exit code, the output and the error
 * text apart from each other: 2 with the usage line for a malformed command, 1 for a failed run, 0
 * for a finished report. Reports are compared with golden files once mask_durations has taken out
 * their timings. The report tests first write the standard script library into a temporary game
 * folder, and two of them add a Game package with one unusual class. The remaining tests call the
 * helpers behind the reports directly, on small maps and hand-built IR nodes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "run/class_reports.h"
#include "run/report_rows.h"
#include "support/bytecode_assembler.h"
#include "support/script_library.h"
#include "support/script_package.h"
#include "support/tag_writer.h"
#include "support/temp_game_folder.h"
#include "tool_harness.h"

namespace qv7::run {
namespace {

namespace fs = std::filesystem;
using testing::ToolOutcome;
using testing::expect_golden;
using testing::run_runner;

// Expected whole for every malformed command, whichever command word was given.
constexpr const char* kRunUsage = "usage: qv7-run classes <QV7 folder> [class]\n";

// Timings differ from run to run; golden files hold "<time>" in their place.
std::string mask_durations(const std::string& text) {
  // The captured words survive as $1, so "loaded in 1.25s" becomes "loaded in <time>". The units
  // are alternatives and not a character class because µ takes two bytes in UTF-8 and this regex
  // matches byte by byte.
  static const std::regex kDuration(R"((loaded in|statements in) [0-9.]+(s|ms|µs|ns))");
  return std::regex_replace(text, kDuration, "$1 <time>");
}

TEST(RunMain, MalformedCommandLinesPrintOnlyTheUsageLine) {
  // Command words are case-sensitive, so "Classes" is refused. The level and lang rows stop short
  // of the words those commands need, while the compile row has one too many.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"Classes", "folder"},
      {"frobnicate", "folder"},
      {"classes"},
      {"compile", "folder", "extra"},
      {"call", "folder", "Object"},
      {"level", "folder"},
      {"lang", "folder"},
  };
  for (const auto& args : cases) {
    const ToolOutcome o = run_runner(args);
    // The first row has no words at all, and args[0] on an empty vector would be undefined.
    SCOPED_TRACE(args.empty() ? std::string("(none)") : args[0]);
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err, kRunUsage);
    EXPECT_EQ(o.out, "");
  }
}

TEST(RunMain, MissingFolderIsAnErrorWithoutReportLines) {
  const ToolOutcome o = run_runner({"classes", "/nonexistent/qv7-run-test-folder"});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.out, "");
  // A reverse search from position 0 can match only at the very start, which makes this a prefix
  // test.
  EXPECT_EQ(o.err.rfind("error: ", 0), 0u) << o.err;
  EXPECT_NE(o.err.find("/nonexistent/qv7-run-test-folder"), std::string::npos) << o.err;
}

TEST(RunMain, LangWithoutTheEditionsFilesEndsWithAnError) {
  const ToolOutcome o = run_runner({"lang", "/nonexistent/qv7-game", "int"});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, "error: no QvMenu.int in /nonexistent/qv7-game/System\n");
}

TEST(RunMain, LevelCommandsOnAMissingFolderEndWithTheError) {
  // The vectors are spelled out because bare nested braces would give the range-for no element
  // type to deduce.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"levels", "/nonexistent/qv7-game"},
        std::vector<std::string>{"level", "/nonexistent/qv7-game", "Map", "5"}}) {
    const ToolOutcome o = run_runner(args);
    EXPECT_EQ(o.code, 1) << args[0];
    EXPECT_EQ(o.out, "") << args[0];
    EXPECT_TRUE(o.err.starts_with("error: ")) << o.err;
  }
}

TEST(RunMain, TickCountWords) {
  struct Case {
    std::string word;
    std::optional<std::uint32_t> ticks;
  };
  // 4294967295 is the largest 32-bit count, and one more has to be refused, not wrapped to 0. A
  // leading plus or leading zeros are accepted; a minus, a blank, a fraction or a lone plus gives
  // no count.
  const std::vector<Case> cases = {
      {"0", 0u},       {"+30", 30u},        {"4294967295", 4294967295u}, {"4294967296", {}},
      {"-5", {}},      {"abc", {}},         {"", {}},                    {"+", {}},
      {" 5", {}},      {"1.5", {}},         {"007", 7u},                 {"99999999999999999999", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_tick_count(c.word), c.ticks) << c.word;
}

// Each test gets its own fixture object and so a fresh folder. The library goes into game_.game(),
// while the commands are given the root path.
class RunReports : public ::testing::Test {
 protected:
  void SetUp() override { testing::write_standard_library(game_.game()); }
  std::string folder() const { return game_.root().string(); }
  testing::TempGameFolder game_;
};

TEST_F(RunReports, ClassesReport) {
  const ToolOutcome o = run_runner({"classes", folder()});
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.err, "");
  expect_golden(mask_durations(o.out), "run_classes.txt");
}

// An extra word after the class is no usage error here, unlike the extra word after compile.
TEST_F(RunReports, ClassesReportWithAClassIgnoresFurtherWords) {
  const ToolOutcome o = run_runner({"classes", folder(), "actor", "ignored"});
  EXPECT_EQ(o.code, 0) << o.err;
  expect_golden(mask_durations(o.out), "run_classes_actor.txt");
}

// The class is looked up after the general report is printed, so this shares its golden file with
// the plain report: a change to those lines shows up in both tests.
TEST_F(RunReports, ClassesWithAnUnknownClassKeepsTheCounterLines) {
  const ToolOutcome o = run_runner({"classes", folder(), "NoSuchThing"});
  EXPECT_EQ(o.code, 1);
  expect_golden(mask_durations(o.out), "run_classes.txt");
  EXPECT_EQ(o.err, "error: no such class\n");
}

// A class default tag naming no property: counted, listed, and exit code 1.
TEST(ClassesReport, LoadProblemsAreListedAndFailTheRun) {
  testing::TempGameFolder game;
  testing::write_standard_library(game.game());
  testing::ScriptPackageWriter w;
  const testing::ObjRef object = testing::import_core_object(w);
  const testing::ObjRef thing = w.add_class({.name = "Thing", .super = object});
  w.set_defaults(thing, {{.name = w.builder().name("Bogus"),
                          .type = testing::tag_type::kInt,
                          .data = testing::le_i32(1)}});
  game->package("System/Game.u", w.build().bytes);

  const ToolOutcome o = run_runner({"classes", game.root().string()});
  EXPECT_EQ(o.code, 1);
  // Load problems belong to the report itself, so only the exit code tells of the failure and the
  // error text stays empty.
  EXPECT_EQ(o.err, "");
  expect_golden(mask_durations(o.out), "run_classes_problems.txt");
}

TEST_F(RunReports, CompileReport) {
  const ToolOutcome o = run_runner({"compile", folder()});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.err, "");
  expect_golden(mask_durations(o.out), "run_compile.txt");
}

// A class whose one function calls a native without an implementation twice,
// a native index nothing declares, and an opcode the compiler leaves alone.
TEST(CompileReport, ListsUnimplementedNativesAndUnsupportedOpcodes) {
  using testing::PropertyType;
  testing::TempGameFolder game;
  testing::write_standard_library(game.game());
  testing::ScriptPackageWriter w;
  const testing::ObjRef object = testing::import_core_object(w);
  const testing::ObjRef thing = w.add_class({.name = "Thing", .super = object});
  const testing::ObjRef zap =
      testing::add_native(w, thing, {.name = "Zap", .params = {}, .return_type = std::nullopt});
  const testing::ObjRef run_function = w.add_function(thing, {.name = "Run"});
  testing::BytecodeAssembler a = w.assembler();
  // Two calls to the same native, so its count can be told from a mere listing.
  a.final_call(zap).end_parms();
  a.final_call(zap).end_parms();
  a.native_extended(0xFFE).end_parms();
  a.raw({0x35, 0, 0, 0, 0, 0, 0, 0, 0}, 9);
  a.return_nothing();
  w.set_script(run_function, a.finish());
  game->package("System/Game.u", w.build().bytes);

  const ToolOutcome o = run_runner({"compile", game.root().string()});
  // Natives without an implementation and unsupported opcodes are findings, not failures: the exit
  // code stays 0, where a load problem makes the classes report return 1.
  EXPECT_EQ(o.code, 0) << o.err;
  expect_golden(mask_durations(o.out), "run_compile_natives.txt");
}

TEST(CompileReport, OpcodeMapText) {
  EXPECT_EQ(opcode_map_text({}), "{}");
  // Given as 200 then 3, printed in ascending key order.
  EXPECT_EQ(opcode_map_text({{200, 1}, {3, 2}}), "{3: 2, 200: 1}");
}

TEST(CompileReport, NativeRowsByCountThenNameBytes) {
  // Larger counts come first. The three names with count 2 are then ordered by byte value, where
  // capitals precede small letters: "A.z", "a.Z", "b.x".
  const auto rows = rows_by_count(
      std::map<std::string, std::uint64_t>{{"b.x", 2}, {"a.y", 1}, {"A.z", 2}, {"a.Z", 2}, {"c", 3}});
  const std::vector<std::pair<std::string, std::uint64_t>> expected = {
      {"c", 3}, {"A.z", 2}, {"a.Z", 2}, {"b.x", 2}, {"a.y", 1}};
  EXPECT_EQ(rows, expected);
}

TEST(CompileReport, ScanNotesCallsUnsupportedOpcodesAndUndeclaredNatives) {
  namespace ir = script::ir;
  // The tree is built from the inside out, since each node is moved into its parent: native 12
  // holds the final call and an opcode 9, and the final call holds native 300 and another opcode
  // 9.
  ir::Final final_call;
  final_call.function = script::StructId{7};
  ir::Native undeclared;
  undeclared.index = 300;
  final_call.arguments.emplace_back(std::move(undeclared));
  final_call.arguments.emplace_back(ir::Unsupported{.opcode = 9});
  ir::Native declared;
  declared.index = 12;
  declared.declaration = script::StructId{4};
  declared.arguments.emplace_back(std::move(final_call));
  declared.arguments.emplace_back(ir::Unsupported{.opcode = 9});

  CompileScan scan;
  scan_ir_node(script::IrNode(std::move(declared)), scan);
  // Both calls are noted by the entry of their declaration, 4 for the outer native and 7 for the
  // call in its arguments. Native 300 has no declaration to note, so it appears below under a name
  // made from its index. Opcode 9 occurs at two depths and counts 2, which shows that the scan
  // goes into nested arguments.
  EXPECT_EQ(scan.calls_noted, (std::vector<script::EntryIndex>{4, 7}));
  EXPECT_EQ(scan.unsupported_opcodes, (std::map<std::uint8_t, std::uint64_t>{{9, 2}}));
  EXPECT_EQ(scan.unimplemented_natives,
            (std::map<std::string, std::uint64_t>{{"native #300 (no declaration)", 1}}));
}

}  // namespace
}  // namespace qv7::run
