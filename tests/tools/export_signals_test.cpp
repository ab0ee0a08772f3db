// qv7-pkg textures and sounds sent SIGINT, SIGTERM or SIGHUP at a random
// moment of their run, many times over: whatever the moment, the export
// ends by the signal (or has ended before it), no temporary file is left in
// its folder, and every file there is one of a whole export's, byte for
// byte.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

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

constexpr int kHandled[] = {SIGINT, SIGTERM, SIGHUP};

using FolderBytes = std::map<std::string, std::string>;

FolderBytes bytes_in(const fs::path& folder) {
  FolderBytes files;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    files[entry.path().filename().string()] = read_text(entry.path());
  }
  return files;
}

class ExportSignals : public DemoGameSuite {
 protected:
  std::vector<std::string> args(const std::string& command, std::string_view package, const fs::path& out) {
    return {command, game().string(), std::string(package), out.string()};
  }
  // The wait status of a run of the command into `out`, sent `signal_number`
  // `after` its start (none when 0).
  int status_of_run(const std::vector<std::string>& words, int signal_number, microseconds after) {
    const fs::path streams = folder() / "streams";
    const StartedProgram started =
        start_program(QV7_PKG_PROGRAM, words, streams / "program.out", streams / "program.err");
    if (started.pid < 0) return -1;
    if (signal_number != 0) {
      std::this_thread::sleep_for(after);
      ::kill(started.pid, signal_number);
    }
    int status = 0;
    while (::waitpid(started.pid, &status, 0) < 0) {
      if (errno != EINTR) return -1;
    }
    return status;
  }
};

TEST_F(ExportSignals, NoTemporaryFileIsLeftWhateverTheMoment) {
  fs::create_directories(folder() / "streams");
  std::mt19937 random{std::random_device{}()};
  const struct {
    const char* command;
    std::string_view package;
  } cases[] = {{"textures", kDemoTexturePackage}, {"sounds", kDemoSoundPackage}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // A whole export, and how long one takes.
    const fs::path whole_folder = folder() / (std::string(c.command) + "-whole");
    std::vector<Clock::duration> lengths;
    for (int run = 0; run < kTimingRuns; ++run) {
      const Clock::time_point start = Clock::now();
      const int status = status_of_run(args(c.command, c.package, whole_folder), 0, {});
      lengths.push_back(Clock::now() - start);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    }
    const FolderBytes whole = bytes_in(whole_folder);
    ASSERT_FALSE(whole.empty());
    std::nth_element(lengths.begin(), lengths.begin() + kTimingRuns / 2, lengths.end());
    const Clock::duration length = lengths[kTimingRuns / 2];
    std::uniform_int_distribution<long> moments(0, std::chrono::duration_cast<microseconds>(length).count());
    std::uniform_int_distribution<int> signals(0, 2);
    int signalled = 0;
    for (int run = 0; run < kSignalledRuns; ++run) {
      const fs::path out = folder() / (std::string(c.command) + "-signalled");
      const int signal_number = kHandled[signals(random)];
      const microseconds after(moments(random));
      const int status = status_of_run(args(c.command, c.package, out), signal_number, after);
      const bool ended_by_it = WIFSIGNALED(status) && WTERMSIG(status) == signal_number;
      ASSERT_TRUE(ended_by_it || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
          << "run " << run << ": wait status " << status;
      signalled += ended_by_it ? 1 : 0;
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
