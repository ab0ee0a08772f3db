// The demo level end to end with the periodic logs and the end-of-run
// reports, in a copy of its own. Durations are masked.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "report_world.h"
#include "runner_level.h"
#include "support/demo_game.h"
#include "support/golden_file.h"
#include "support/temp_dir.h"
#include "tool_harness.h"

namespace qv7::run {
namespace {

namespace fs = std::filesystem;

class DemoLevelReports : public ::testing::Test {
 protected:
  DemoLevelReports() {
    std::string error;
    EXPECT_TRUE(testing::write_demo_game(game_, &error)) << error;
  }
  std::string run_demo(std::uint32_t ticks) {
    const testing::ToolOutcome o = testing::run_runner({"level", game_.string(), "Demo", std::to_string(ticks)});
    EXPECT_EQ(o.code, 0) << o.err;
    return testing::masked_durations(o.out);
  }

 private:
  testing::TempDir dir_;
  fs::path game_ = dir_.path() / "demo-game";
  RunnerSwitches clear_;
};

TEST_F(DemoLevelReports, LogsAndEndOfRunReports) {
  // The teleport on the last tick leaves the pawn in the air.
  ReportSwitches s({{"QV7_STATE_HASH", "30"},
                    {"QV7_PAWN_LOG", "60"},
                    {"QV7_STATUS_LOG", "60"},
                    {"QV7_LIST_CLASS", "Emitter"},
                    {"QV7_FLOAT_CHECK", ""},
                    {"QV7_PARTICLE_LIST", ""},
                    {"QV7_AUDIO_DEBUG", ""},
                    {"QV7_ZONE_DEBUG", "1"},
                    {"QV7_ATTACH_DEBUG", "1"},
                    {"QV7_ANIM_DEBUG", "1"}});
  testing::ScopedEnv teleport("QV7_TELEPORT", "0,0,300@119");
  testing::expect_golden(run_demo(120), "run_level_demo_reports.txt");
}

}  // namespace
}  // namespace qv7::run
