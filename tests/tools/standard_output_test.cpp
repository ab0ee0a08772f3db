// The built programs check their standard output before they exit: a
// report that could not be written (a full disk, here /dev/full) ends with
// one error line and exit code 1, whether the writes failed during the run
// or only at the last flush.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tool_harness.h"

namespace qv7::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFullDevice = "/dev/full";
constexpr const char* kFullLine = "error: standard output: No space left on device\n";

class StandardOutput : public DemoGameSuite {};

TEST_F(StandardOutput, AReportThatCannotBeWrittenEndsWithAnErrorLine) {
  if (!fs::exists(kFullDevice)) GTEST_SKIP() << "no " << kFullDevice;
  const std::string g = game().string();
  const fs::path err = folder() / "full.err";
  // Under the leak checker, the GPU driver that pose loads keeps
  // allocations to the end, unloaded before they could be matched to it
  // (the in-process tests suppress them by library); the program's own
  // allocations are leak-checked in the in-process runs.
  const char* asan = std::getenv("ASAN_OPTIONS");
  using Variables = std::vector<std::pair<std::string, std::string>>;
  const Variables no_leak_check{
      {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0"}};
  struct Case {
    const char* program;
    std::vector<std::string> args;
    bool loads_a_gpu = false;
  };
  // The map's name table is longer than the output's buffer, so its writes
  // fail during the run; the level's report and the pose's lines fail at
  // the last flush.
  const Case cases[] = {
      {QV7_PKG_PROGRAM, {"names", (game() / "Maps" / "Demo.unr").string()}},
      {QV7_RUN_PROGRAM, {"level", g, "Demo", "20"}},
      {QV7_VIEW_PROGRAM, {"pose", g, "DemoFigures", "DemoFigure", (folder() / "full.png").string()}, true},
  };
  for (const Case& c : cases) {
    const StartedProgram run =
        start_program(c.program, c.args, kFullDevice, err, c.loads_a_gpu ? no_leak_check : Variables{});
    const int code = wait_for_program(run);
    EXPECT_EQ(code, 1) << c.program;
    const std::string errors = read_text(err);
    EXPECT_TRUE(errors.ends_with(kFullLine)) << c.program << ": " << errors;
    EXPECT_EQ(count_lines_with(text_lines(errors), "error:"), 1u) << c.program << ": " << errors;
  }
  // The same report into a file is whole, and the exit code says so.
  const fs::path names = folder() / "names.out";
  EXPECT_EQ(wait_for_program(start_program(QV7_PKG_PROGRAM, cases[0].args, names, err)), 0);
  EXPECT_EQ(read_text(err), "");
  EXPECT_GT(read_text(names).size(), 4096u);
}

}  // namespace
}  // namespace qv7::testing
