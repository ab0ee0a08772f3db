// The built programs check their standard output before they exit: a
// report that could not be written (a full disk, here a full device made in
// the test's folder) ends with one error line and exit code 1, whether the
// writes failed during the run or only at the last flush. A standard stream
// closed before the program starts is never taken over by a file the
// program opens.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/file_bytes.h"
#include "support/special_files.h"
#include "tool_harness.h"

namespace qv7::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFullLine = "error: standard output: No space left on device\n";

class StandardOutput : public DemoGameSuite {};

TEST_F(StandardOutput, AReportThatCannotBeWrittenEndsWithAnErrorLine) {
  const fs::path full_device = folder() / "full";
  if (!fs::exists(full_device) && !make_full_device(full_device)) GTEST_SKIP() << "no device can be made here";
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
        start_program(c.program, c.args, full_device, err, c.loads_a_gpu ? no_leak_check : Variables{});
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


// A standard stream closed before the program starts (`<&-`, `>&-`,
// `2>&-`) never lends its number to a file the program writes: each
// program's output file holds the same bytes as in a run with every stream
// open. A closed output ends with the one error line and exit code 1,
// whether or not the command had anything to say; a closed error stream
// loses only its text; a closed input changes nothing.
TEST_F(StandardOutput, AClosedStandardStreamIsNeverTakenOverByAnOutputFile) {
  const std::string g = game().string();
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string no_leak_check = std::string(asan ? asan : "") + ":detect_leaks=0";
  struct Command {
    const char* name;
    const char* program;
    std::vector<std::string> args;  // "{file}" stands for the output file
    const char* file = "";          // the output's name in the run's folder, if any
    bool file_by_switch = false;    // the file is QV7_AUDIO_OUT's, not an argument
    bool loads_a_gpu = false;
  };
  const Command commands[] = {
      {"level", QV7_RUN_PROGRAM, {"level", g, "Demo", "20"}, "mix.wav", true},
      {"call", QV7_RUN_PROGRAM, {"call", g, "DemoCounter", "Fib", "5"}},
      {"pose", QV7_VIEW_PROGRAM, {"pose", g, "DemoFigures", "DemoFigure", "{file}", "walk", "12"}, "pose.png", false,
       true},
      {"textures", QV7_PKG_PROGRAM, {"textures", g, "DemoTextures", "{file}"}, "textures"},
  };
  struct Plan {
    const char* name;
    bool input = true;
    bool out = true;
    bool err = true;
  };
  const Plan plans[] = {
      {"<&-", false, true, true},
      {">&-", true, false, true},
      {"2>&-", true, true, false},
      {"<&- >&- 2>&-", false, false, false},
  };
  // What a command leaves in its file: the file's bytes, or every file of
  // the folder it writes, in name order.
  const auto written = [](const fs::path& file) {
    if (!fs::is_directory(file)) return read_text(file);
    std::string all;
    for (const std::string& name : file_names(file)) all += name + ":" + read_text(file / name) + "\n";
    return all;
  };
  for (const Command& c : commands) {
    SCOPED_TRACE(c.name);
    const auto file_in = [&](const fs::path& dir) { return dir / c.file; };
    // The outcome of one run, in a folder of its own, and what it wrote.
    const auto run = [&](const std::string& label, const Plan& plan) {
      const fs::path dir = folder() / (std::string(c.name) + "-" + label);
      fs::create_directories(dir);
      std::vector<std::string> args = c.args;
      for (std::string& arg : args) {
        if (arg == "{file}") arg = file_in(dir).string();
      }
      std::vector<std::pair<std::string, std::string>> env;
      if (c.file_by_switch) env.emplace_back("QV7_AUDIO_OUT", file_in(dir).string());
      if (c.loads_a_gpu) env.emplace_back("ASAN_OPTIONS", no_leak_check);
      const ProgramStreams streams{.out = plan.out ? std::optional(dir / "out") : std::nullopt,
                                   .err = plan.err ? std::optional(dir / "err") : std::nullopt,
                                   .input_closed = !plan.input};
      const int code = wait_for_program(start_program(c.program, args, streams, env));
      // The lines name the run's own folder; durations differ between runs.
      const auto as_seen = [&dir](std::string text) {
        for (size_t at = 0; (at = text.find(dir.string(), at)) != std::string::npos;) {
          text.replace(at, dir.string().size(), "<dir>");
        }
        return masked_durations(text);
      };
      return std::pair(ToolOutcome{code, as_seen(read_text(dir / "out")), as_seen(read_text(dir / "err"))},
                       *c.file != '\0' ? written(file_in(dir)) : std::string());
    };
    const auto [all_open, all_open_file] = run("open", Plan{"open"});
    ASSERT_EQ(all_open.code, 0) << all_open.err;
    ASSERT_FALSE(all_open.out.empty());
    if (*c.file != '\0') {
      ASSERT_FALSE(all_open_file.empty());
    }
    int label = 0;
    for (const Plan& plan : plans) {
      SCOPED_TRACE(plan.name);
      const auto [o, file] = run(std::to_string(label++), plan);
      EXPECT_TRUE(file == all_open_file) << "the output file differs";
      if (plan.out) {
        EXPECT_EQ(o.code, 0);
        EXPECT_EQ(o.out, all_open.out);
      } else {
        EXPECT_EQ(o.code, 1);
      }
      if (!plan.err) continue;
      EXPECT_EQ(o.err, plan.out ? all_open.err : all_open.err + "error: standard output: Bad file descriptor\n");
    }
  }
}

}  // namespace
}  // namespace qv7::testing
