// qv7-pkg textures and sounds sent SIGINT, SIGTERM or SIGHUP at a random
// moment of their run, many times over: whatever the moment, the export
// ends by the signal (or has ended before it), no temporary file is left in
// its folder, and every file there is one of a whole export's, byte for
// byte.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "signalled_runs.h"
#include "support/demo_game.h"
#include "tool_harness.h"

namespace qv7::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

#ifdef NDEBUG
constexpr int kSignalledRuns = 500;  // of each command
#else
constexpr int kSignalledRuns = 60;  // the sanitizer build: each run costs several times as much
#endif
// The unsignalled runs that time a command: signals come within the
// middle one's length.
constexpr int kTimingRuns = 3;

class ExportSignals : public DemoGameSuite {
 protected:
  SignalledCommand command(const std::string& name, std::string_view package, const fs::path& out) {
    return {QV7_PKG_PROGRAM, {name, game().string(), std::string(package), out.string()}, folder() / "streams", {}};
  }
};

TEST_F(ExportSignals, NoTemporaryFileIsLeftWhateverTheMoment) {
  RandomSignals random;
  const struct {
    const char* command;
    std::string_view package;
  } cases[] = {{"textures", kDemoTexturePackage}, {"sounds", kDemoSoundPackage}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // A whole export, and how long one takes.
    const fs::path whole_folder = folder() / (std::string(c.command) + "-whole");
    const std::optional<Clock::duration> length =
        middle_run_length(command(c.command, c.package, whole_folder), kTimingRuns);
    ASSERT_TRUE(length);
    const FolderBytes whole = bytes_in(whole_folder);
    ASSERT_FALSE(whole.empty());
    int signalled = 0;
    for (int run = 0; run < kSignalledRuns; ++run) {
      const fs::path out = folder() / (std::string(c.command) + "-signalled");
      const int signal_number = random.some_signal();
      const microseconds after = random.some_moment(*length);
      const int status = status_of_signalled_run(command(c.command, c.package, out), signal_number, after);
      ASSERT_TRUE(ended_by_it_or_finished(status, signal_number)) << "run " << run << ": wait status " << status;
      signalled += WIFSIGNALED(status) ? 1 : 0;
      for (const auto& [name, bytes] : bytes_in(out)) {
        const auto found = whole.find(name);
        ASSERT_TRUE(found != whole.end())
            << name << " left by signal " << signal_number << " after " << after.count() << " us";
        ASSERT_TRUE(found->second == bytes) << name << " is not whole";
      }
      fs::remove_all(out);
    }
    // Signals came before the export's end (most do, on a machine as fast
    // as when it was timed).
    EXPECT_GT(signalled, 0);
  }
}

}  // namespace
}  // namespace qv7::testing
