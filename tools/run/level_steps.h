#pragma once
// The level driver's order of work: six set-up steps, then for every tick
// the 27 tick steps, then the seven after-loop steps, each table in the
// numbering the driver documents. The driver fills the entries it owns; the
// per-switch steps fill theirs, and an empty entry is skipped. A step may
// end the whole run with an exit code: nothing after it runs.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "run/action_state.h"
#include "run/cast_plan.h"
#include "run/mount_scenario.h"
#include "script/vm.h"
#include "world/save/save_error.h"

namespace qv7::run {

// What the driver keeps for the whole `level` command; steps read and
// change it.
struct LevelRun {
  script::Vm& vm;
  std::ostream& out;
  std::string map;  // as typed on the command line
  std::uint32_t ticks = 0;
  std::uint32_t t = 0;  // the tick every tick step of this pass sees
  std::chrono::nanoseconds begin_play{0};
  std::uint64_t statement_baseline = 0;
  std::chrono::steady_clock::time_point ticks_start{};
  std::chrono::steady_clock::time_point tick_start{};  // of the world tick of this pass
  std::chrono::nanoseconds ticks_took{0};
  // Read after the loop for the summary; the error lines are moved out of
  // the world then.
  std::size_t actors = 0;
  std::uint64_t spawned = 0;
  std::vector<std::string> error_lines{};
  ActionRunState actions{};  // the set-up switches of the per-tick actions
  // The climb scenario's plan, read once before the first tick.
  std::optional<MountTestPlan> mount_plan{};
  // The cast scenario's plan, read in set-up step 6; none without QV7_CAST.
  std::optional<CastTestPlan> cast{};
  // The first of the runner's own saves (QV7_SAVE, QV7_SAVELOAD) that was
  // not written, "{file}: {reason}": the run goes on to its reports, then
  // the command ends with it as its error.
  std::optional<std::string> failed_save{};
};

// Keeps the failure as the run's failed save unless an earlier one is kept.
void keep_failed_save(LevelRun& run, const world::SaveError& failure);

using LevelExitCode = std::optional<std::uint32_t>;
using LevelStep = std::function<LevelExitCode(LevelRun&)>;

inline constexpr std::size_t kSetupSteps = 6;
inline constexpr std::size_t kTickSteps = 27;
inline constexpr std::size_t kAfterLoopSteps = 7;

struct LevelSteps {
  std::array<LevelStep, kSetupSteps> setup;
  std::array<LevelStep, kTickSteps> tick;
  std::array<LevelStep, kAfterLoopSteps> after_loop;

  // By the documented numbers, which start at 1.
  LevelStep& setup_step(std::size_t number) { return setup.at(number - 1); }
  LevelStep& tick_step(std::size_t number) { return tick.at(number - 1); }
  LevelStep& after_loop_step(std::size_t number) { return after_loop.at(number - 1); }
};

// The entries the driver owns itself: the statement baseline (set-up 2),
// the ticks timer (set-up 4), the scenario plans (set-up 6: the cast plan,
// then the climb plan), the cast scenario (tick 21), the climb scenario
// (tick 22), the world tick (tick 23), QV7_CALC_VIEW (tick 24), the
// outcome of QV7_SAVE's queued save, then QV7_SAVELOAD (tick 25), level
// travel (tick 26), the ticks duration
// (after 2), the summary counts and error lines (after 5), the summary line
// (after 6) and the error, native and profile reports (after 7). With them
// come the set-up probes (set-up 1), the per-tick actions and watches
// (set-up 3 and 5, tick 1 to 10, 17 and 27, after 1) and the player
// actions (tick 11 to 16).
LevelSteps driver_steps();

// Load step 4: profiling from the presence of QV7_PROFILE, state tracing
// from that of QV7_TRACE_STATES; both stay for the whole command, travels
// included.
void apply_level_flags(script::Vm& vm);

// The world tick's step, read afresh every tick: QV7_TICK_DT when it is an
// f32 in the strict decimal syntax, taken without a range check (negative,
// zero, infinite and not-a-number steps reach the world as written); else
// 1/60 s.
float tick_dt_from_env();

// Runs the tables over `run.ticks` ticks. Gives the exit code of the step
// that ended the run, or none when every step ran.
LevelExitCode run_level_steps(LevelRun& run, const LevelSteps& steps);

// "{map}: {actors} actors ({spawned} spawned), begin-play {time} ({n}
// statements), ..." with the statements of the ticks counted from the
// baseline to `statements_now`.
std::string level_summary_line(const LevelRun& run, std::uint64_t statements_now);

}  // namespace qv7::run
