// The demo level end to end with the periodic logs and the end-of-run
// reports, and with its menu clicked, dragged and keyed, in a copy of its
// own. Durations are masked.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "report_world.h"
#include "runner_level.h"
#include "support/demo_game.h"
#include "support/demo_game_gui.h"
#include "support/file_bytes.h"
#include "support/golden_file.h"
#include "support/temp_dir.h"
#include "tool_harness.h"

namespace qv7::run {
namespace {

namespace fs = std::filesystem;

// The demo level's reports, each test in a copy of its own.
using DemoLevelReports = DemoLevelRun;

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

// The middle of a control on a 1280 by 720 canvas, as "x,y".
std::string middle_of(float left, float top, float width, float height) {
  constexpr float kWidth = 1280.0f, kHeight = 720.0f;
  const std::pair<int, int> at = {static_cast<int>(kWidth * (left + width / 2.0f)),
                                  static_cast<int>(kHeight * top + height / 2.0f)};
  return std::to_string(at.first) + "," + std::to_string(at.second);
}

TEST_F(DemoLevelReports, TheMenuOpenedClickedDraggedAndKeyed) {
  namespace demo = testing::demo;
  // A second front-end page over the one the level opens: the exit page
  // opens over both and its No closes it, then Start is clicked and the
  // slider dragged 20 pixels right (its thumb with the pointer, 20 of its
  // 261.6 pixels of travel: its value from 50 to 57.645, stored).
  const std::string start = middle_of(demo::kPartLeft, demo::kButtonTop, demo::kPartWidth, demo::kButtonHeight);
  const std::string slider = middle_of(demo::kPartLeft, demo::kSliderTop, demo::kPartWidth, demo::kSliderHeight);
  const std::string slider_right =
      middle_of(demo::kPartLeft + 20.0f / 1280.0f, demo::kSliderTop, demo::kPartWidth, demo::kSliderHeight);
  ReportSwitches s({{"QV7_OPEN_PAGE", std::string(demo::kFrontendPagePath)},
                    {"QV7_TILES", ""},
                    {"QV7_CLICK", "736,376"},
                    {"QV7_CLICKS", start},
                    {"QV7_DRAG", slider + ">" + slider_right},
                    {"QV7_DUMP_GUI", ""},
                    {"QV7_MENU_KEYS", "27"},
                    {"QV7_HUD_DEBUG", "1"},
                    {"QV7_GUI_DEBUG", "1"}});
  testing::expect_golden(run_demo(30), "run_level_demo_gui.txt");
  // Letting go of the slider saved its value in the copy's settings file.
  EXPECT_EQ(testing::read_text(game() / "System" / "qv7-settings.ini"), "[demomenu]\nVolume=57.645260\n\n");
}

// The volume stored by an earlier run is what the slider shows: on the page
// the level opens and on one opened over it, each reading it as it opens.
// Nothing stored, or an empty value, leaves the slider at 50.
TEST_F(DemoLevelReports, TheSliderShowsTheVolumeAnEarlierRunStored) {
  const fs::path settings = game() / "System" / "qv7-settings.ini";
  const struct {
    std::optional<std::string> file;
    const char* shown;
  } cases[] = {
      {std::nullopt, "50.000"},
      {"[demomenu]\nVolume=85\n", "85.000"},
      {"[DemoMenu]\nVolume=57.645260\n", "57.645"},
      {"[demomenu]\nVolume=\n", "50.000"},
  };
  for (const auto& c : cases) {
    fs::remove(settings);
    if (c.file) {
      ASSERT_TRUE(testing::write_file_bytes(settings, *c.file));
    }
    ReportSwitches s({{"QV7_OPEN_PAGE", std::string(testing::demo::kFrontendPagePath)}, {"QV7_DUMP_GUI", ""}});
    const std::string out = run_demo(1);
    const std::vector<std::string> sliders = testing::lines_with(out, "slider min/max/value=");
    const std::string line =
        std::string("  gui     slider min/max/value=[0.000, 100.000, ") + c.shown + "] ini=ini:DemoMenu Volume";
    EXPECT_EQ(sliders, (std::vector<std::string>{line, line})) << c.file.value_or("no file");
  }
}

TEST_F(DemoLevelReports, TheSliderDraggedPastEitherEndStoresThatEnd) {
  namespace demo = testing::demo;
  // 200 pixels is some 76 units either way from the slider's 50 (its thumb
  // travels 261.6 pixels): past the end of its 0 to 100, and past the edge
  // of the slider itself.
  const struct {
    float pixels;
    const char* stored;
  } cases[] = {{200.0f, "100.000000"}, {-200.0f, "0.000000"}};
  const std::string slider = middle_of(demo::kPartLeft, demo::kSliderTop, demo::kPartWidth, demo::kSliderHeight);
  const fs::path settings = game() / "System" / "qv7-settings.ini";
  for (const auto& c : cases) {
    fs::remove(settings);
    const std::string to =
        middle_of(demo::kPartLeft + c.pixels / 1280.0f, demo::kSliderTop, demo::kPartWidth, demo::kSliderHeight);
    ReportSwitches s({{"QV7_OPEN_PAGE", std::string(demo::kFrontendPagePath)}, {"QV7_DRAG", slider + ">" + to}});
    EXPECT_NE(run_demo(1).find("  drag " + slider + ">" + to + ": settings v1\n"), std::string::npos) << to;
    EXPECT_EQ(testing::read_text(settings), std::string("[demomenu]\nVolume=") + c.stored + "\n\n") << to;
  }
}

}  // namespace
}  // namespace qv7::run
