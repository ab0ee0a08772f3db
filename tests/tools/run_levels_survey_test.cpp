// The `levels` survey over builder folders, with the level run replaced by
// a stand-in that answers per map name.

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "package/package.h"
#include "run/levels_command.h"
#include "support/script_library.h"
#include "support/script_package.h"
#include "support/temp_game_folder.h"

namespace qv7::run {
namespace {

// Replaces the measured time at the end of a map row, which differs from run to run, with fixed
// text. The pattern needs a comma, a number with a unit and the line end, so load failure rows and
// summary lines pass through unchanged.
std::string mask_took(const std::string& text) {
  static const std::regex kDuration(R"(, [0-9.]+(s|ms|µs|ns)\n)");
  return std::regex_replace(text, kDuration, ", <time>\n");
}

// Enough for the survey to read as a map; what the map "contains" is decided by the runner in
// survey().
testing::ByteVec empty_package() { return testing::ScriptPackageWriter().build().bytes; }

struct Survey {
  CommandOutcome outcome;
  std::string out;
  std::vector<std::string> maps_run;  // in run order, with the ticks asked for
};

// Runs the real survey with a runner that records its calls and answers by map name. The lambda
// writes to the local s by reference, which holds because the survey calls it before this function
// returns. Text sent to err is not kept, so tests judge errors by the outcome.
Survey survey(const testing::TempGameFolder& game, std::uint32_t ticks) {
  Survey s;
  std::ostringstream out, err;
  const MapRunner run_map = [&](script::Vm& vm, const package::SharedPackage& map,
                                std::string_view, std::uint32_t map_ticks) -> MapOutcome {
    // Every map gets a runtime of its own with the classes indexed.
    EXPECT_GT(vm.db.stats.classes_loaded, 0u);
    // Profiling must be off on entry and is then switched on. If two maps shared one runtime, the
    // second would find the flag still set and fail here.
    EXPECT_FALSE(vm.profiling());
    vm.set_profiling(true);
    s.maps_run.push_back(map->name + "@" + std::to_string(map_ticks));
    if (map->name == "beta") return MapLoadFailed{"no Actor class"};
    if (map->name == "Alpha") {
      return MapRun{{.actors = 12, .player = true, .error_lines = 2, .missing_natives = 1},
                    {"Door0 Accessed None", "Door1 Accessed None"},
                    {{"Actor.Glow", 4}}};
    }
    // Any other name, such as Zed, gets this answer. It shares Actor.Glow and the "Accessed None"
    // text with Alpha so that the summary has something to merge.
    return MapRun{{.actors = 3, .player = false, .error_lines = 1, .missing_natives = 2},
                  {"Lift0 Accessed None"},
                  {{"Actor.Glow", 1}, {"Pawn.Hop", 7}}};
  };
  s.outcome = survey_levels(game.root().string(), ticks, run_map, out, err);
  s.out = mask_took(out.str());
  return s;
}

// The files are written out of order and one has the wrong extension, so order and selection come
// from the survey. A failed load does not end it: the outcome still holds 0.
TEST(LevelsSurvey, MapsInByteOrderWithFailedLoadsInTheirOwnRow) {
  testing::TempGameFolder game;
  testing::write_standard_library(game.game());
  game->package("Maps/beta.UNR", empty_package());
  game->package("Maps/Zed.unr", empty_package());
  game->package("Maps/Alpha.unr", empty_package());
  game->package("Maps/gamma.u", empty_package());

  const Survey s = survey(game, 0);
  ASSERT_EQ(std::get<std::uint32_t>(s.outcome), 0u);
  EXPECT_EQ(s.maps_run, (std::vector<std::string>{"Alpha@0", "Zed@0", "beta@0"}));
  // The summary merges Alpha and Zed only: Glow 4 + 1 = 5 calls over two maps, errors 2 + 1 = 3.
  // beta has its failure row and adds nothing to the counts.
  EXPECT_EQ(s.out,
            "Alpha                               12 actors, player yes,    2 errors,   1 missing natives, <time>\n"
            "Zed                                  3 actors, player NO ,    1 errors,   2 missing natives, <time>\n"
            "beta: load failed: no Actor class\n"
            "\nmissing natives (maps, calls):\n"
            "    2        5 Actor.Glow\n"
            "    1        7 Pawn.Hop\n"
            "\nscript errors:\n"
            "       3 Accessed None\n");
}

// Three bytes are no package, and that ends the survey, unlike a load failure reported by the
// runner. Broken sorts between the other two, so Alpha's row is already out, Zed is not run and no
// summary headings follow.
TEST(LevelsSurvey, UnreadableMapEndsTheSurveyAfterEarlierRows) {
  testing::TempGameFolder game;
  testing::write_standard_library(game.game());
  game->package("Maps/Alpha.unr", empty_package());
  game->package("Maps/Broken.unr", testing::ByteVec{1, 2, 3});
  game->package("Maps/Zed.unr", empty_package());

  // A tick count other than 0 shows in "Alpha@120" that the number reaches the runner unchanged.
  const Survey s = survey(game, 120);
  ASSERT_TRUE(std::holds_alternative<CommandError>(s.outcome));
  EXPECT_FALSE(std::get<CommandError>(s.outcome).text.empty());
  EXPECT_EQ(s.maps_run, (std::vector<std::string>{"Alpha@120"}));
  EXPECT_EQ(s.out,
            "Alpha                               12 actors, player yes,    2 errors,   1 missing natives, <time>\n");
}

// Finding no maps counts as success: the outcome is 0, the runner is not called and the summary
// prints without rows.
TEST(LevelsSurvey, FolderWithoutMapsPrintsBothHeadings) {
  testing::TempGameFolder game;
  testing::write_standard_library(game.game());
  const Survey s = survey(game, 120);
  EXPECT_EQ(std::get<std::uint32_t>(s.outcome), 0u);
  EXPECT_TRUE(s.maps_run.empty());
  EXPECT_EQ(s.out, "\nmissing natives (maps, calls):\n\nscript errors:\n");
}

}  // namespace
}  // namespace qv7::run
