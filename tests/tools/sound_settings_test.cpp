// The settings the programs pin for the sound library live in memory: a
// run killed outright leaves nothing of them in the temporary folder.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "support/temp_dir.h"
#include "tool_harness.h"

namespace qv7::testing {
namespace {

namespace fs = std::filesystem;

class SoundSettings : public DemoGameSuite {};

TEST_F(SoundSettings, AKilledRunLeavesNothingInTheTemporaryFolder) {
  const TempDir temp;
  const fs::path err = folder() / "killed.err";
  // The config line comes once the level has loaded, long after the
  // settings were pinned; the ticks would run for days.
  const StartedProgram run =
      start_program(QV7_RUN_PROGRAM, {"level", game().string(), "Demo", "4294967295"}, folder() / "killed.out", err,
                    {{"TMPDIR", temp.path().string()}, {"QV7_CONFIG_DEBUG", "1"}});
  ASSERT_GE(run.pid, 0);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (read_text(err).empty() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const bool started = !read_text(err).empty();
  ::kill(run.pid, SIGKILL);
  EXPECT_EQ(wait_for_program(run), -1);
  ASSERT_TRUE(started) << "the run printed nothing";
  EXPECT_EQ(file_names(temp.path()), std::set<std::string>{});
}

}  // namespace
}  // namespace qv7::testing
