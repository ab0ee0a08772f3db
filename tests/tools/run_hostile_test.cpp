// Hostile level scripts through qv7-run level: each endless loop ends as
// one script error of its begin-play call, the thing it grows stops at its
// cap, the level still ticks, and the run ends normally with its reports.
// (Their peak memory is measured by bench/hostile_memory.sh.)

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/scoped_env.h"
#include "support/temp_game_folder.h"
#include "support/world_kit/hostile_game.h"
#include "tool_harness.h"

namespace qv7::testing {
namespace {

struct HostileExpectation {
  const char* map;
  const char* actors;  // the summary's actor count
  const char* error;   // the one error of PostBeginPlay
  const char* log;     // the report's first log row
};

const HostileExpectation kHostileExpectations[] = {
    {"HostileSpawn", "32768 actors (32766 spawned)", "runaway loop in HostileSpawn.PostBeginPlay",
     "  200000 Spawn refused: 32768 actors (limit 32768)\n"},
    {"HostileNew", "5 actors (3 spawned)", "runaway loop in HostileNew.PostBeginPlay",
     "  200000 New refused: 262144 objects (limit 262144)\n"},
    {"HostileArray", "5 actors (3 spawned)", "runaway loop in HostileArray.PostBeginPlay",
     "  200000 HostileArray.PostBeginPlay: dynamic array of 1048577 elements refused (limit 1048576)\n"},
    {"HostileText", "5 actors (3 spawned)", "text of 2097152 bytes refused (limit 1048576)",
     "0 log lines (0 distinct); first ones:\n"},
    {"HostileLog", "5 actors (3 spawned)", "runaway loop in HostileLog.PostBeginPlay",
     "  200000 ScriptLog: a line of the hostile script\n"},
    {"HostileCombatManager", "5 actors (3 spawned)", "runaway loop in HostileCombatManager.PostBeginPlay",
     "  400000 SetTimer 1 looping false on HostileCombatManager\n"},
};

void PrintTo(const HostileExpectation& c, std::ostream* os) { *os << c.map; }

// One case per test, so that the test shards share out the runs (each is
// ten million statements); the game is written once.
class HostileScripts : public ::testing::TestWithParam<HostileExpectation> {
 protected:
  static void SetUpTestSuite() {
    game_ = new TempGameFolder;
    write_hostile_game(game_->root());
  }
  static void TearDownTestSuite() {
    delete game_;
    game_ = nullptr;
  }
  static TempGameFolder* game_;
};
TempGameFolder* HostileScripts::game_ = nullptr;

TEST(HostileScriptTable, CoversEveryCase) {
  ASSERT_EQ(std::size(kHostileExpectations), hostile_cases().size());
  for (std::size_t i = 0; i < hostile_cases().size(); ++i) {
    EXPECT_EQ(hostile_cases()[i].map, kHostileExpectations[i].map);
  }
}

TEST_P(HostileScripts, TheLoopEndsAsAScriptErrorAndTheLevelTicksOn) {
  const HostileExpectation& c = GetParam();
  ScopedEnv no_tick_profile("QV7_TICK_PROFILE", std::nullopt);
  ScopedEnv no_profile("QV7_PROFILE", std::nullopt);
  ScopedEnv one_log_row("QV7_LOG_LINES", "1");
  const ToolOutcome o = run_runner({"level", game_->root().string(), c.map, "2"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.err, "");
  const std::string out = masked_durations(o.out);
  EXPECT_NE(out.find(std::string(c.map) + ": " + c.actors + ", begin-play "), std::string::npos) << out;
  EXPECT_NE(out.find("          2 ticks <time>"), std::string::npos) << out;
  EXPECT_NE(out.find(std::string("1 script errors, 1 kinds:\n      1 PostBeginPlay: ") + c.error + "\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(out.ends_with(c.log)) << out;
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileScripts, ::testing::ValuesIn(kHostileExpectations),
                         [](const ::testing::TestParamInfo<HostileExpectation>& info) {
                           return std::string(info.param.map);
                         });

}  // namespace
}  // namespace qv7::testing
