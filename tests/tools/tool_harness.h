#pragma once
// Runs the three programs' entry points inside the test process, with their
// streams caught as text, and compares reports with the golden files kept in
// tests/tools/golden.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "script/ids.h"
#include "support/temp_dir.h"

namespace qv7::view {
struct ViewHooks;
}

namespace qv7::testing {

// What one run of a program left: its exit code and both streams.
struct ToolOutcome {
  int code;
  std::string out;
  std::string err;
};

ToolOutcome run_pkg(const std::vector<std::string>& args);
ToolOutcome run_runner(const std::vector<std::string>& args);
ToolOutcome run_viewer(const std::vector<std::string>& args);
// With the caller's GPU and play frame in place of the command's own.
ToolOutcome run_viewer(const std::vector<std::string>& args, const view::ViewHooks& hooks);

// Hooks that give a viewer command the render tests' shared GPU, whose
// validation messages fail the test (see render/gpu_fixture.h).
view::ViewHooks validated_gpu();

class KitWorld;

// Puts the object into the named state of the class (or a class it comes
// from; a state it does not have fails the test), or into none.
void enter_state(KitWorld& w, script::ObjId object, std::string_view class_name,
                 std::optional<std::string_view> state);

// The object of the package's export, the package loaded into the world's
// set (a package that does not load fails the test).
script::ObjId package_export_object(KitWorld& w, std::string_view package, std::size_t export_index);
// A new object of the class from a package ("gone") that is not in the
// folder.
script::ObjId object_of_missing_package(KitWorld& w, std::string_view class_name);

// A suite of tests sharing one copy of the demo game, written before the
// suite's first test and removed after its last: for tests that leave the
// folder as they found it. Every suite deriving from it has its own copy.
class DemoGameSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  // The folder holding the copy, for the suite's other files.
  static std::filesystem::path folder();
  // The copy's game folder.
  static std::filesystem::path game();

 private:
  static TempDir* dir_;
};

// A copy of the demo game for each test: for tests whose runs write into
// the folder (settings, saves).
class DemoGameCopy : public ::testing::Test {
 protected:
  DemoGameCopy();
  // The copy's game folder.
  const std::filesystem::path& game() const { return game_; }

 private:
  TempDir dir_;
  std::filesystem::path game_ = dir_.path() / "demo-game";
};

// Runs a built program (start_program, below, with `env`) with its streams
// sent to files in `folder` (made if missing) and waits for its exit code.
ToolOutcome run_program(const std::string& program, const std::vector<std::string>& args,
                        const std::filesystem::path& folder,
                        const std::vector<std::pair<std::string, std::string>>& env = {});

// A built program started beside the test (not through a shell), its
// standard output opened from `out` (a file, made or emptied, or a device
// such as /dev/full) and its error stream from `err`, with the variables
// of `env` set on top of the test's environment (a name given twice: the
// last value). wait_for_program gives its exit code (-1 when a signal
// ended it, -2 when it could not be started or waited for).
struct StartedProgram {
  int pid = -1;
};
StartedProgram start_program(const std::string& program, const std::vector<std::string>& args,
                             const std::filesystem::path& out, const std::filesystem::path& err,
                             const std::vector<std::pair<std::string, std::string>>& env = {});
// The same with any of the three standard streams closed before the
// program starts, as a shell's `<&-`, `>&-` and `2>&-` leave them: an
// output without a path is closed, and so is the input when asked.
struct ProgramStreams {
  std::optional<std::filesystem::path> out;
  std::optional<std::filesystem::path> err;
  bool input_closed = false;
};
StartedProgram start_program(const std::string& program, const std::vector<std::string>& args,
                             const ProgramStreams& streams,
                             const std::vector<std::pair<std::string, std::string>>& env = {});
int wait_for_program(StartedProgram started);

// Runs a command (a built program and its arguments, each quoted for the
// shell) in `work_folder`, with both streams in one file in `streams`, in
// the order a terminal shows them: the standard output is line-buffered
// (stdbuf -oL), as on a terminal, so lines that the engine writes straight
// to the error stream stand where they were written. The outcome's `out`
// holds both streams; `err` is empty.
ToolOutcome run_in_terminal_order(const std::vector<std::string>& command,
                                  const std::filesystem::path& work_folder,
                                  const std::filesystem::path& streams);

// A PNG file decoded to 8-bit RGBA rows, top row first; a file that does
// not decode fails the calling test and gives an empty image.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};
Image read_png(const std::filesystem::path& path);

// The whole file as bytes; empty when it cannot be read.
std::string read_text(const std::filesystem::path& path);

// The text's lines without their line ends (a last line without one kept).
std::vector<std::string> text_lines(const std::string& text);
// The lines that hold `part`, in their order.
std::vector<std::string> lines_with(const std::vector<std::string>& lines, std::string_view part);
std::vector<std::string> lines_with(const std::string& text, std::string_view part);
// The text's lines that start with `prefix`, in their order.
std::vector<std::string> lines_starting(const std::string& text, std::string_view prefix);
// How many of the lines hold `part` (a script log's, say).
std::size_t count_lines_with(const std::vector<std::string>& lines, std::string_view part);

// Every duration in the runner's form (1.5s, 12.034ms, 250µs, 999ns)
// replaced by "<time>": they differ from run to run.
std::string masked_durations(const std::string& text);

std::filesystem::path golden_path(const std::string& file);
std::string read_golden(const std::string& file);

// Expects `text` to equal the golden file, or rewrites the file with it when
// QV7_WRITE_GOLDEN is set (review the diff after a deliberate change). A
// failure names the caller's line (taken by the compiler built-ins because
// not every compiler the tests build with has std::source_location).
void expect_golden(const std::string& text, const std::string& file,
                   const char* caller_file = __builtin_FILE(), int caller_line = __builtin_LINE());

}  // namespace qv7::testing
