// The rows and summaries of `qv7-run levels`.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "run/levels_report.h"

namespace qv7::run {
namespace {

using namespace std::chrono_literals;

// Prints into a string stream so the summary tests can compare the whole text, with its blank
// lines and column widths, against one literal. The row tests need no such helper, because their
// functions return strings.
std::string summary_text(const LevelsSummary& summary) {
  std::ostringstream out;
  print_levels_summary(summary, out);
  return out.str();
}

TEST(LevelsReport, MapsSortedByNameBytes) {
  const std::vector<std::filesystem::path> files = {
      "/g/Maps/beta.UNR", "/g/Maps/gamma.u", "/g/Maps/Zulu.unr", "/g/Maps/Alpha.unr"};
  EXPECT_EQ(sorted_map_names(files), (std::vector<std::string>{"Alpha", "Zulu", "beta"}));
}

// Numbers are padded to a minimum width and spill over instead of being cut: 42 takes five
// columns, while 123456 pushes the rest of the row right. The 41-character name is likewise kept
// whole. The duration picks its own unit, so 1500ms prints as 1.5s.
TEST(LevelsReport, Rows) {
  const struct {
    std::string map;
    LevelResult result;
    std::string row;
  } cases[] = {
      {"Demo", {.actors = 42, .player = true, .error_lines = 0, .missing_natives = 3, .took = 1500ms},
       "Demo                                42 actors, player yes,    0 errors,   3 missing natives, 1.5s\n"},
      {"Empty", {.actors = 0, .player = false, .error_lines = 12345, .missing_natives = 1000, .took = 250us},
       "Empty                                0 actors, player NO , 12345 errors, 1000 missing natives, 250µs\n"},
      {"A_Map_Name_Longer_Than_Thirty_Two_Columns", {.actors = 123456, .player = true, .took = 0ns},
       "A_Map_Name_Longer_Than_Thirty_Two_Columns 123456 actors, player yes,    0 errors,   0 missing natives, 0ns\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(level_row(c.map, c.result), c.row) << c.map;
  EXPECT_EQ(level_load_failed_row("Broken", "no Actor class"), "Broken: load failed: no Actor class\n");
}

TEST(LevelsReport, EmptySummaryPrintsBothHeadings) {
  EXPECT_EQ(summary_text({}), "\nmissing natives (maps, calls):\n\nscript errors:\n");
}

// An error is grouped by what follows its first word, so Door0, Door1 and Gate0 share one
// "Accessed None" count of 3. A line without a blank, like "timeout", is kept whole.
TEST(LevelsReport, SummariesMergeMaps) {
  LevelsSummary summary;
  summary.add_map(std::vector<std::string>{"Door0 Accessed None", "Door1 Accessed None", "timeout",
                                           "Lift0 b"},
                  {{"Actor.Spin", 5}, {"Actor.Glow", 1}, {"Pawn.Hop", 9}});
  // Calls add up across maps (Spin 5 + 1 = 6), but the map count ranks first, so Hop with 9 calls
  // in one map comes after Glow with 3 calls in two.
  summary.add_map(std::vector<std::string>{"Lift9 b", "Door0 a", "Gate0 Accessed None"},
                  {{"Actor.Glow", 2}, {"Actor.Spin", 1}, {"Zone.Hum", 9}});
  // Natives: most maps first, then most calls; equal pairs in name order.
  EXPECT_EQ(summary_text(summary),
            "\nmissing natives (maps, calls):\n"
            "    2        6 Actor.Spin\n"
            "    2        3 Actor.Glow\n"
            "    1        9 Pawn.Hop\n"
            "    1        9 Zone.Hum\n"
            "\nscript errors:\n"
            "       3 Accessed None\n"
            "       2 b\n"
            "       1 a\n"
            "       1 timeout\n");
}

// With every count at 1, the tie falls back to name order, and the two-digit padding makes that
// the numeric order. The 40 printed kinds are therefore exactly kind00 to kind39.
TEST(LevelsReport, ErrorSummaryStopsAtFortyKinds) {
  LevelsSummary summary;
  std::vector<std::string> lines;
  for (int kind = 0; kind < 45; ++kind) lines.push_back(fmt::format("X kind{:02}", kind));
  summary.add_map(lines, {});
  const std::string out = summary_text(summary);
  EXPECT_NE(out.find(" kind39\n"), std::string::npos);
  EXPECT_EQ(out.find("kind40"), std::string::npos);
}

}  // namespace
}  // namespace qv7::run
