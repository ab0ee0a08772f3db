// The level driver's step tables: their order, a step ending the run, and
// the driver's own entries over a kit world.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "run/level_steps.h"
#include "support/scoped_env.h"
#include "support/world_kit/world_kit.h"
#include "world/lib/world_access.h"

namespace qv7::run {
namespace {

using namespace std::chrono_literals;

// Every entry replaced by a recorder; `stop_at` names the entry that ends
// the run with exit code 7.
LevelSteps recorders(std::vector<std::string>& log, const std::string& stop_at = "") {
  LevelSteps steps;
  // The recorders outlive this function inside the returned tables, so they copy `stop_at` and the
  // name. The log is held by reference and must live as long as the steps are used.
  const auto recorder = [&log, stop_at](std::string name) {
    return [&log, stop_at, name](LevelRun& run) -> LevelExitCode {
      // Tick entries also carry the tick they ran in, so "t21@1" is step 21 of the second tick.
      // Setup and after-loop entries run once and need only their name.
      const std::string entry = name.starts_with("t") ? fmt::format("{}@{}", name, run.t) : name;
      // Logged before the stop check, so the step that ends the run is the last entry.
      log.push_back(entry);
      if (entry == stop_at) return 7u;
      return std::nullopt;
    };
  };
  for (std::size_t n = 1; n <= kSetupSteps; ++n) steps.setup_step(n) = recorder(fmt::format("s{}", n));
  for (std::size_t n = 1; n <= kTickSteps; ++n) steps.tick_step(n) = recorder(fmt::format("t{}", n));
  for (std::size_t n = 1; n <= kAfterLoopSteps; ++n) {
    steps.after_loop_step(n) = recorder(fmt::format("a{}", n));
  }
  return steps;
}

// The log of a run that nothing ends: setup once, the whole tick table for each tick from 0, then
// the after-loop table once.
std::vector<std::string> expected_log(std::uint32_t ticks) {
  std::vector<std::string> log;
  for (std::size_t n = 1; n <= kSetupSteps; ++n) log.push_back(fmt::format("s{}", n));
  for (std::uint32_t t = 0; t < ticks; ++t) {
    for (std::size_t n = 1; n <= kTickSteps; ++n) log.push_back(fmt::format("t{}@{}", n, t));
  }
  for (std::size_t n = 1; n <= kAfterLoopSteps; ++n) log.push_back(fmt::format("a{}", n));
  return log;
}

class LevelDriverSteps : public ::testing::Test {
 protected:
  LevelDriverSteps() : world_(testing::WorldKit().build()) {}
  LevelRun make_run(std::uint32_t ticks) {
    // The run writes to the fixture's stream by reference, so a test can read out_ once the run is
    // over.
    return LevelRun{.vm = world_.vm(), .out = out_, .map = "Demo", .ticks = ticks};
  }
  testing::KitWorld world_;
  std::ostringstream out_;
};

TEST_F(LevelDriverSteps, SetUpThenEveryTickThenAfterTheLoop) {
  // With 0 ticks the setup and after-loop steps must still run.
  for (const std::uint32_t ticks : {0u, 1u, 3u}) {
    std::vector<std::string> log;
    LevelRun run = make_run(ticks);
    EXPECT_EQ(run_level_steps(run, recorders(log)), std::nullopt);
    EXPECT_EQ(log, expected_log(ticks)) << ticks << " ticks";
  }
}

TEST_F(LevelDriverSteps, AStepsExitCodeEndsTheRun) {
  // One stop in each table: during setup, in the middle of the second tick, and after the loop.
  for (const std::string stop_at : {"s3", "t21@1", "a6"}) {
    std::vector<std::string> log;
    LevelRun run = make_run(3);
    EXPECT_EQ(run_level_steps(run, recorders(log, stop_at)), 7u) << stop_at;
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), stop_at);
    const std::vector<std::string> all = expected_log(3);
    // Comparing with a prefix of the full log, as long as the actual one, shows that nothing
    // before the stop was left out or reordered.
    EXPECT_EQ(log, std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(log.size())));
  }
}

TEST_F(LevelDriverSteps, EmptyEntriesAreSkipped) {
  std::vector<std::string> log;
  LevelSteps steps = recorders(log);
  steps.setup_step(1) = nullptr;
  // Step 27 is the last of the tick table, so the after-loop steps must follow step 26 directly.
  steps.tick_step(27) = nullptr;
  LevelRun run = make_run(1);
  EXPECT_EQ(run_level_steps(run, steps), std::nullopt);
  EXPECT_EQ(log.front(), "s2");
  // Without s1 the ticks start at index kSetupSteps - 1. Step 26 sits 25 entries further on, which
  // is kTickSteps - 2, and a1 takes the next index.
  EXPECT_EQ(log[kSetupSteps - 1 + kTickSteps - 2], "t26@0");
  EXPECT_EQ(log[kSetupSteps - 1 + kTickSteps - 1], "a1");
}

TEST(LevelSummaryLine, Form) {
  testing::KitWorld world = testing::WorldKit().build();
  std::ostringstream out;
  LevelRun run{.vm = world.vm(), .out = out, .map = "demo", .ticks = 0};
  run.actors = 12;
  run.spawned = 3;
  run.begin_play = 1500ms;
  // The statements counted up to the end of begin-play. The summary subtracts them from the total
  // passed in, so 1234 - 1000 leaves 234 for the ticks.
  run.statement_baseline = 1000;
  run.ticks_took = 250us;
  EXPECT_EQ(level_summary_line(run, 1234),
            "demo: 12 actors (3 spawned), begin-play 1.5s (1000 statements),          0 ticks "
            "250µs (234 statements)\n");
}

// The driver's own entries at 0 ticks: the counts come from the world, its
// error log moves into the reports, and the world keeps an empty log.
TEST_F(LevelDriverSteps, DriverEntriesPrintTheSummaryAndReports) {
  world_.add_actor("Actor", "Actor0");
  world_.add_actor("Actor", "Actor1");
  world::World& world = world_.world();
  // Set by hand to differ from the two actors added, so the summary's "5 spawned" can come only
  // from this counter.
  world.spawn_counter = 5;
  // The report drops the object's name before grouping, so these two lines make 2 errors of 1
  // kind.
  world.error_log = {"Actor0 Accessed None", "Actor1 Accessed None"};
  // Statements executed before the run count as begin-play's, which leaves 0 for the ticks.
  world_.vm().statements_executed = 40;
  // The whole output is compared, so neither switch may leak in from the environment the tests run
  // in.
  testing::ScopedEnv no_profile("QV7_TICK_PROFILE", std::nullopt);
  testing::ScopedEnv no_lines("QV7_LOG_LINES", std::nullopt);

  LevelRun run = make_run(0);
  EXPECT_EQ(run_level_steps(run, driver_steps()), std::nullopt);
  // Durations differ from run to run.
  static const std::regex kDuration(R"([0-9.]+(µs|ms|ns|s) \()");
  // Only a duration followed by " (" is masked; the counts stay exact.
  EXPECT_EQ(std::regex_replace(out_.str(), kDuration, "<time> ("),
            "particles alive: 0\n"
            "Demo: 2 actors (5 spawned), begin-play <time> (40 statements),          0 ticks <time> "
            "(0 statements)\n"
            "2 script errors, 1 kinds:\n"
            "      2 Accessed None\n"
            "0 unimplemented natives hit:\n"
            "0 log lines (0 distinct); first ones:\n");
  EXPECT_TRUE(world.error_log.empty());
  // The run keeps both lines in full, although the report shows them as one kind.
  EXPECT_EQ(run.error_lines.size(), 2u);
}

TEST(LevelSwitches, TickDtTakenAsWrittenOrOneSixtieth) {
  // The fallback when the value is unset or does not parse as a whole, which a single space before
  // or after the number is enough to cause. Zero, negative and infinite steps are numbers and pass
  // unchanged.
  constexpr float kSixtieth = 1.0f / 60.0f;
  const struct {
    std::optional<std::string> value;
    float dt;
  } cases[] = {
      {"0.05", 0.05f}, {"-1", -1.0f}, {"0", 0.0f},  {"+2e-3", 0.002f},
      {"inf", std::numeric_limits<float>::infinity()},
      {std::nullopt, kSixtieth}, {"", kSixtieth}, {"fast", kSixtieth}, {" 0.05", kSixtieth},
      {"0.05 ", kSixtieth},
  };
  for (const auto& c : cases) {
    testing::ScopedEnv dt("QV7_TICK_DT", c.value);
    EXPECT_EQ(tick_dt_from_env(), c.dt) << c.value.value_or("<unset>");
  }
  // NaN never equals itself, so it cannot be a row of the table above.
  testing::ScopedEnv nan("QV7_TICK_DT", "NaN");
  EXPECT_TRUE(std::isnan(tick_dt_from_env()));
}

TEST(LevelSwitches, FlagsFromPresence) {
  testing::KitWorld world = testing::WorldKit().build();
  const struct {
    std::optional<std::string> profile, trace;
  } cases[] = {{std::nullopt, std::nullopt}, {"", std::nullopt}, {std::nullopt, "0"}, {"no", "no"}};
  // The one world serves all cases, so the flags must be cleared as well as set: profiling is on
  // in the second case and off again in the third. Even "", "0" and "no" turn a flag on.
  for (const auto& c : cases) {
    testing::ScopedEnv profile("QV7_PROFILE", c.profile);
    testing::ScopedEnv trace("QV7_TRACE_STATES", c.trace);
    apply_level_flags(world.vm());
    EXPECT_EQ(world.vm().profiling(), c.profile.has_value());
    EXPECT_EQ(world.vm().trace_states, c.trace.has_value());
  }
}

}  // namespace
}  // namespace qv7::run
