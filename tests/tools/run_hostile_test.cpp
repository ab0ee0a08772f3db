// Hostile level scripts through qv7-run level: each endless loop ends as
// one script error of its begin-play call, the thing it grows stops at its
// cap or at the script memory budget, the level still ticks, and the run
// ends normally with its reports. (Their peak memory is measured by
// bench/hostile_memory.sh.)

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "support/scoped_env.h"
#include "support/scoped_memory_budget.h"
#include "support/scoped_work_meter.h"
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
    {"HostileDestroyed", "6 actors (97 spawned)",
     "script memory limit of 100663296 bytes reached in HostileDestroyed.PostBeginPlay", kNoLogLines},
    // The frames' room counts against the budget.
    {"HostileFrames", "5 actors (3 spawned)",
     "script memory limit of 100663296 bytes reached in HostileFrames.Deep", kNoLogLines},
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

// The cases whose endless work only the work meter's bucket (which nested
// calls, ticks and the text natives' charges for bytes draw on), a body's
// runaway budget or the cap on save slots bound: each ends with the
// script-error table given.
struct HostileWorkExpectation {
  const char* map;
  const char* actors;  // the summary's actor count
  const char* errors;  // the report's table of script errors, whole
};

const HostileWorkExpectation kHostileWorkExpectations[] = {
    {"HostileNested", "5 actors (3 spawned)",
     "1 script errors, 1 kinds:\n      1 PostBeginPlay: runaway loop in HostileNested.PostBeginPlay\n"},
    // The first timers spend the bucket (each stopped by its body's budget,
    // the last by the empty bucket) and the others fail at once; the error
    // log keeps its first 1,000 lines.
    {"HostileTimers", "2005 actors (2003 spawned)",
     "1000 script errors, 1 kinds:\n   1000 Timer: runaway loop in HostileTimed.Timer\n"},
    {"HostileMid", "5 actors (3 spawned)",
     "1 script errors, 1 kinds:\n      1 PostBeginPlay: runaway loop in HostileMid.PostBeginPlay\n"},
    {"HostileMidWide", "5 actors (3 spawned)",
     "1 script errors, 1 kinds:\n      1 PostBeginPlay: runaway loop in HostileMidWide.PostBeginPlay\n"},
    {"HostileInStr", "5 actors (3 spawned)",
     "1 script errors, 1 kinds:\n      1 PostBeginPlay: runaway loop in HostileInStr.PostBeginPlay\n"},
    {"HostileAppend", "5 actors (3 spawned)",
     "1 script errors, 1 kinds:\n      1 PostBeginPlay: text of 1048577 bytes refused (limit 1048576)\n"},
    // Every SAVEGAME past the thousandth slot is refused with its line (in
    // the tests' copy the loop stops after kTestSaveSlots, and then spins).
    {"HostileSaves", "5 actors (3 spawned)",
     "101 script errors, 2 kinds:\n"
     "    100 not written: 1000 save slots written already in this run (limit 1000)\n"
     "      1 PostBeginPlay: runaway loop in HostileSaves.PostBeginPlay\n"},
    // Each copy is a mebibyte made: the budget runs out after a few
    // thousand of them.
    {"HostileCopies", "5 actors (3 spawned)",
     "1 script errors, 1 kinds:\n      1 PostBeginPlay: runaway loop in HostileCopies.PostBeginPlay\n"},
};

void PrintTo(const HostileWorkExpectation& c, std::ostream* os) { *os << c.map; }

// The slot files in the game's Save folder.
std::size_t save_files(const std::filesystem::path& root) {
  std::size_t files = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(root / "Save", ec)) {
    files += entry.path().extension() == ".usa" ? 1 : 0;
  }
  return files;
}

// The slots HostileSaves tries in the tests' copy of the game: enough to
// meet the cap, few enough to stay cheap under the sanitizers.
constexpr std::int32_t kTestSaveSlots = 1100;

// The tests' copy of the game, written once for every case of both tables
// (only HostileSaves fills its Save folder).
const TempGameFolder& hostile_game() {
  static const TempGameFolder game;
  static const bool written = [] {
    write_hostile_game(game.root(), {.save_slots = kTestSaveSlots});
    return true;
  }();
  (void)written;
  return game;
}

// The table runs against a budget of a few dozen mebibytes, so that the
// cases that grow memory reach it quickly (bench/hostile_memory.sh runs
// them against the real one), yet above what the item caps let the first
// cases reach: 32768 actors take some 70 MB.
constexpr std::int64_t kTestMemoryBudget = std::int64_t{96} << 20;

// The work meter's bucket for the table: one call's budget, topped up by a
// tenth of that each tick, so that the cases the bucket stops cost a fifth
// of what the real one lets them do (bench/hostile_memory.sh runs them
// against that); the endless loops of one body still meet their own budget
// and the bucket at the same time.
constexpr script::WorkMeterSizes kTestWorkMeter{.top = script::kRunawayBudget,
                                                .refill = script::kRunawayBudget / 10};

// The runner's level command on the map for two ticks, and the checks every
// case shares: exit 0, nothing on stderr, the summary with the actor count,
// both ticks run, and every byte the run charged to the memory budget given
// back. The report, its durations masked.
std::string run_hostile_map(const char* map, const char* actors) {
  const ScopedMemoryBudget budget(kTestMemoryBudget);
  const ScopedWorkMeter meter(kTestWorkMeter);
  ScopedEnv no_tick_profile("QV7_TICK_PROFILE", std::nullopt);
  ScopedEnv no_profile("QV7_PROFILE", std::nullopt);
  ScopedEnv one_log_row("QV7_LOG_LINES", "1");
  const std::int64_t memory_before = script::script_memory_used();
  const ToolOutcome o = run_runner({"level", hostile_game().root().string(), map, "2"});
  // Whatever the failed calls left half done, all of it was given back.
  EXPECT_EQ(script::script_memory_used(), memory_before);
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.err, "");
  const std::string out = masked_durations(o.out);
  EXPECT_NE(out.find(std::string(map) + ": " + actors + ", begin-play "), std::string::npos) << out;
  EXPECT_NE(out.find("          2 ticks <time>"), std::string::npos) << out;
  return out;
}

// One case per test, so that the test shards share out the runs (each is
// ten million statements).
class HostileScripts : public ::testing::TestWithParam<HostileExpectation> {};
class HostileWork : public ::testing::TestWithParam<HostileWorkExpectation> {};

// Every case of the game has one expectation, in one of the tables.
TEST(HostileScriptTable, CoversEveryCase) {
  for (const HostileCase& c : hostile_cases()) {
    std::size_t found = 0;
    for (const HostileExpectation& e : kHostileExpectations) found += c.map == e.map ? 1 : 0;
    for (const HostileWorkExpectation& e : kHostileWorkExpectations) found += c.map == e.map ? 1 : 0;
    EXPECT_EQ(found, 1u) << c.map;
  }
  EXPECT_EQ(std::size(kHostileExpectations) + std::size(kHostileWorkExpectations),
            hostile_cases().size());
}

TEST_P(HostileScripts, TheLoopEndsAsAScriptErrorAndTheLevelTicksOn) {
  const HostileExpectation& c = GetParam();
  const std::string out = run_hostile_map(c.map, c.actors);
  EXPECT_NE(out.find(std::string("1 script errors, 1 kinds:\n      1 PostBeginPlay: ") + c.error + "\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(out.ends_with(c.log)) << out;
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileScripts, ::testing::ValuesIn(kHostileExpectations),
                         [](const ::testing::TestParamInfo<HostileExpectation>& info) {
                           return std::string(info.param.map);
                         });

TEST_P(HostileWork, TheWorkEndsAsAScriptErrorAndTheLevelTicksOn) {
  const HostileWorkExpectation& c = GetParam();
  const std::string out = run_hostile_map(c.map, c.actors);
  EXPECT_NE(out.find(c.errors), std::string::npos) << out;
  if (std::string_view(c.map) == "HostileSaves") {
    EXPECT_EQ(save_files(hostile_game().root()), 1000u);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileWork, ::testing::ValuesIn(kHostileWorkExpectations),
                         [](const ::testing::TestParamInfo<HostileWorkExpectation>& info) {
                           return std::string(info.param.map);
                         });

}  // namespace
}  // namespace qv7::testing
