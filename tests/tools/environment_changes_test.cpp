// The built programs change their environment only while they have a single
// thread: the settings they pin for the GPU driver and the sound library are
// set as they start, not when a device opens, by which time the driver, the
// window system and the sound library run threads that may read it. The
// programs run with a library preloaded that logs every change they make,
// with the count of threads at that moment; a device of each kind opens in
// each run (the loopback mix of QV7_AUDIO_OUT, and in `live` the window's
// GPU and the default sound device).

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "live_display.h"
#include "render/gpu_fixture.h"
#include "support/scoped_env.h"
#include "tool_harness.h"

namespace qv7::testing {
namespace {

namespace fs = std::filesystem;

class EnvironmentChanges : public DemoGameCopy {
 protected:
  fs::path folder() const { return game().parent_path(); }

  // The log lines of one run of the program with the watch preloaded.
  std::vector<std::string> changes_of(const std::string& program, const std::vector<std::string>& args,
                                      const std::string& name) {
    const fs::path log = folder() / (name + ".env");
    const ScopedEnv preload("LD_PRELOAD", std::string(ENV_WATCH_LIBRARY));
    const ScopedEnv watch_log("ENV_WATCH_LOG", log.string());
    const ScopedEnv mix("QV7_AUDIO_OUT", (folder() / (name + ".wav")).string());
    const ToolOutcome outcome = run_program(program, args, folder() / name);
    EXPECT_EQ(outcome.code, 0) << name << ": " << outcome.err;
    EXPECT_TRUE(fs::exists(folder() / (name + ".wav"))) << name << " wrote no mix";
    return fs::exists(log) ? text_lines(read_text(log)) : std::vector<std::string>{};
  }

  static void expect_single_threaded(const std::vector<std::string>& changes, const std::string& name) {
    // The pinned sound settings show the watch saw the run at all.
    EXPECT_EQ(count_lines_with(changes, "setenv ALSOFT_CONF threads=1"), 1u) << name;
    for (const std::string& change : changes) {
      EXPECT_TRUE(change.ends_with(" threads=1")) << name << " changed its environment with threads running: "
                                                  << change;
    }
  }
};

TEST_F(EnvironmentChanges, NoProgramChangesItsEnvironmentOnceItHasThreads) {
#ifndef NDEBUG
  GTEST_SKIP() << "the sanitizer runtime must come first among the program's libraries; run in the optimised build";
#endif
  render::gpu_test::prepare_gpu_environment();
  const std::string png = (folder() / "play.png").string();
  expect_single_threaded(changes_of(QV7_VIEW_PROGRAM, {"play", game().string(), "Demo", png, "8"}, "play"), "play");
  expect_single_threaded(changes_of(QV7_RUN_PROGRAM, {"level", game().string(), "Demo", "8"}, "level"), "level");

  std::string why;
  const std::unique_ptr<VirtualDisplay> display = VirtualDisplay::start(why);
  if (!display) GTEST_SKIP() << why;
  // OpenAL Soft's output that plays to nothing: the default device opens
  // (and the run stays silent), as on a machine with a sound card.
  const ScopedEnv null_output("ALSOFT_DRIVERS", "null");
  const ScopedEnv fixed("QV7_LIVE_FIXED", "1");
  const ScopedEnv frames("QV7_LIVE_FRAMES", "8");
  const ScopedEnv size("QV7_SIZE", "64x36");
  expect_single_threaded(changes_of(QV7_VIEW_PROGRAM, {"live", game().string(), "Demo"}, "live"), "live");
}

}  // namespace
}  // namespace qv7::testing
