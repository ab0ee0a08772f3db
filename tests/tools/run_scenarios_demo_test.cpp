// The runner's scenarios end to end on one copy of the demo game: the
// save-and-reload comparison, the runner's saves that cannot be written,
// the language check and the climbs.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "support/demo_game.h"
#include "support/file_bytes.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "tool_harness.h"

namespace qv7::run {
namespace {

namespace fs = std::filesystem;
using testing::run_runner;
using testing::ToolOutcome;

// One copy for the whole suite: the scenarios leave the folder as they
// found it.
class DemoScenarios : public testing::DemoGameSuite {
 protected:
  // The level command over the demo map, its time figures masked.
  static ToolOutcome level(std::uint32_t ticks) {
    ToolOutcome o = run_runner({"level", game().string(), "Demo", std::to_string(ticks)});
    o.out = testing::masked_durations(o.out);
    return o;
  }

 private:
  testing::ScopedEnv no_tick_profile_{"QV7_TICK_PROFILE", std::nullopt};
  testing::ScopedEnv no_profile_{"QV7_PROFILE", std::nullopt};
  testing::ScopedEnv no_tick_dt_{"QV7_TICK_DT", std::nullopt};
  testing::ScopedEnv no_language_{"QV7_LANGUAGE", std::nullopt};
};

TEST_F(DemoScenarios, SaveAndReload) {
  testing::ScopedEnv at("QV7_SAVELOAD", "60");
  const ToolOutcome o = level(120);
  EXPECT_EQ(o.code, 0) << o.err;
  testing::expect_golden(o.out, "run_saveload_demo.txt");
  EXPECT_FALSE(fs::exists(game() / "Save" / "Save98.usa"));
}

// The runner's own saves into a game whose Save folder cannot be made (a
// file has its name, which stops root as well as anyone): the save-and-
// reload check says it could not save instead of reloading, the run makes
// its reports all the same, and then ends with the first failed save's
// file and the system's reason.
TEST_F(DemoScenarios, SavesThatCannotBeWrittenEndTheRunWithAnError) {
  const fs::path save_folder = game() / "Save";
  // The suite's other tests need the folder as it was: missing, or as the
  // empty folder an earlier save left.
  const struct PutBack {
    fs::path path;
    bool was_folder = fs::is_directory(path);
    ~PutBack() {
      std::error_code ignored;
      fs::remove(path, ignored);
      if (was_folder) fs::create_directory(path, ignored);
    }
  } put_back{save_folder};
  fs::remove(save_folder);
  ASSERT_TRUE(testing::write_file_bytes(save_folder, "a file where the folder should be"));
  const std::string slot3 = (save_folder / "Save3.usa").string() + ": Not a directory";
  const std::string slot98 = (save_folder / "Save98.usa").string() + ": Not a directory";

  testing::ScopedEnv save("QV7_SAVE", "3@0");
  testing::ScopedEnv check("QV7_SAVELOAD", "1");
  testing::ScopedEnv debug("QV7_SAVE_DEBUG", "1");
  // The engine writes its debug lines straight to the error stream.
  ::testing::internal::CaptureStderr();
  const ToolOutcome o = level(2);
  const std::string engine_lines = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, "error: " + slot3 + "\n");
  // The debug lines say that nothing was saved.
  EXPECT_EQ(testing::lines_starting(engine_lines, "save: "),
            (std::vector<std::string>{"save: slot 3 not written: " + slot3, "save: slot 98 not written: " + slot98}));
  EXPECT_EQ(testing::lines_starting(o.out, "saveload: "),
            std::vector<std::string>{"saveload: slot 98 could not be saved: " + slot98});
  EXPECT_EQ(testing::lines_starting(o.out, "travel"), std::vector<std::string>{});
  EXPECT_NE(o.out.find("\nDemo: "), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("slot 3 not written: " + slot3), std::string::npos) << o.out;
}

TEST_F(DemoScenarios, TheGermanTranslationIsComplete) {
  ToolOutcome o = run_runner({"lang", game().string(), "ger"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.err, "");
  // The folder differs from run to run.
  const std::string folder = game().string();
  for (std::size_t at = o.out.find(folder); at != std::string::npos; at = o.out.find(folder)) {
    o.out.replace(at, folder.size(), "<game>");
  }
  testing::expect_golden(o.out, "run_lang_demo.txt");
}

// The player walks from the first tick; the climbs come from the
// MountVolume at the foot of the walking course's platform, and from the
// rings around the platform itself.
TEST_F(DemoScenarios, TheClimbs) {
  const struct {
    const char* test;
    const char* golden;
  } cases[] = {
      {"0@0", "run_climb_volume_demo.txt"},
      {"@StaticMeshActor9@0", "run_climb_platform_demo.txt"},
  };
  for (const auto& c : cases) {
    testing::ScopedEnv test("QV7_MOUNT_TEST", c.test);
    const ToolOutcome o = level(600);
    EXPECT_EQ(o.code, 0) << c.test << "\n" << o.err;
    // Ended by a climb held to a trial's end, not by the places running out.
    EXPECT_NE(o.out.find(": CLIMB state Mounting"), std::string::npos) << c.test;
    EXPECT_EQ(o.out.find("mount: no climb"), std::string::npos) << c.test;
    testing::expect_golden(o.out, c.golden);
  }
}

}  // namespace
}  // namespace qv7::run
