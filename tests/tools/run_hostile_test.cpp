// Hostile level scripts through qv7-run level: each endless loop ends as
// one script error of its begin-play call, the thing it grows stops at its
// cap or at the script memory budget, the level still ticks, and the run
// ends normally with its reports. (Their peak memory is measured by
// bench/hostile_memory.sh.)

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/scoped_env.h"
#include "support/scoped_memory_budget.h"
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

const char* const kNoLogLines = "0 log lines (0 distinct); first ones:\n";
// Log of a 1 MiB text of "x": 973 of them kept after "ScriptLog: ".
const std::string kCutLogLine = "   1024 ScriptLog: " + std::string(973, 'x') + "... [1047603 bytes cut]\n";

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
    // The memory cases, run against kTestMemoryBudget (100663296 bytes).
    {"HostileTextArray", "5 actors (3 spawned)",
     "script memory limit of 100663296 bytes reached in HostileTextArray.PostBeginPlay", kNoLogLines},
    {"HostileStructTexts", "5 actors (3 spawned)",
     "script memory limit of 100663296 bytes reached in HostileStructTexts.PostBeginPlay", kNoLogLines},
    {"HostileObjectTexts", "5 actors (3 spawned)",
     "script memory limit of 100663296 bytes reached in HostileObjectTexts.PostBeginPlay", kNoLogLines},
    {"HostileWideStruct", "5 actors (3 spawned)",
     "script memory limit of 100663296 bytes reached in HostileWideStruct.PostBeginPlay", kNoLogLines},
    {"HostileLocalize", "5 actors (3 spawned)", "text of 1062877 bytes refused (limit 1048576)", kNoLogLines},
    {"HostileNames", "5 actors (3 spawned)",
     "script memory limit of 100663296 bytes reached in HostileNames.PostBeginPlay", kNoLogLines},
    {"HostilePropertyText", "5 actors (3 spawned)",
     "script memory limit of 100663296 bytes reached in Object.SetPropertyText", kNoLogLines},
    // Each line kept is cut to its first kilobyte.
    {"HostileLogLines", "5 actors (3 spawned)", "text of 2097152 bytes refused (limit 1048576)",
     kCutLogLine.c_str()},
    // Each destroyed actor's text counts until the next tick releases it.
    {"HostileDestroyed", "6 actors (98 spawned)",
     "script memory limit of 100663296 bytes reached in HostileDestroyed.PostBeginPlay", kNoLogLines},
    {"HostileFrames", "5 actors (3 spawned)", "infinite script recursion", kNoLogLines},
    {"HostileRows", "3005 actors (3003 spawned)",
     "script memory limit of 100663296 bytes reached in HostileRows.Nest", kNoLogLines},
    {"HostileWideObjects", "5 actors (3 spawned)",
     "script memory limit of 100663296 bytes reached in HostileWideObjects.PostBeginPlay", kNoLogLines},
    {"HostileMusic", "5 actors (3 spawned)", "script memory limit of 100663296 bytes reached in Actor.PlayMusic",
     kNoLogLines},
    // An actor joins the level for good: Spawn makes none past the budget.
    {"HostileWideActors", "46 actors (44 spawned)", "script memory limit of 100663296 bytes reached in Actor.Spawn", kNoLogLines},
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

// The table runs against a budget of a few dozen mebibytes, so that the
// cases that grow memory reach it quickly (bench/hostile_memory.sh runs
// them against the real one), yet above what the item caps let the first
// cases reach: 32768 actors take some 70 MB.
constexpr std::int64_t kTestMemoryBudget = std::int64_t{96} << 20;

TEST_P(HostileScripts, TheLoopEndsAsAScriptErrorAndTheLevelTicksOn) {
  const HostileExpectation& c = GetParam();
  const ScopedMemoryBudget budget(kTestMemoryBudget);
  ScopedEnv no_tick_profile("QV7_TICK_PROFILE", std::nullopt);
  ScopedEnv no_profile("QV7_PROFILE", std::nullopt);
  ScopedEnv one_log_row("QV7_LOG_LINES", "1");
  const std::int64_t memory_before = script::script_memory_used();
  const ToolOutcome o = run_runner({"level", game_->root().string(), c.map, "2"});
  // Whatever the failed calls left half done, all of it was given back.
  EXPECT_EQ(script::script_memory_used(), memory_before);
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
