/*
 * Builds the driver's three step tables and runs them: set-up once, the tick table once per tick,
 * then the after-loop table. The steps share one LevelRun, in which an early step leaves a
 * baseline, a start time or a plan for a later one to read. A step that returns a code ends the
 * run at once, so the steps after it, the summary and the reports among them, do not run. Within a
 * tick the two scenarios act before the world tick, and the save checks and level travel follow
 * it.
 */
#include "run/level_steps.h"

#include <utility>

#include <fmt/format.h>

#include "core/duration_text.h"
#include "core/env.h"
#include "run/cast_scenario.h"
#include "run/end_reports.h"
#include "run/level_travel.h"
#include "run/mount_scenario.h"
#include "run/periodic_logs.h"
#include "run/player_actions.h"
#include "run/player_report.h"
#include "run/profile_reports.h"
#include "run/save_load_check.h"
#include "run/setup_probes.h"
#include "run/tick_actions.h"
#include "world/level/tick_world.h"
#include "world/lib/player.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::run {
namespace {

using Clock = std::chrono::steady_clock;

// The switches the loop reads on every tick, read once (core/env.h).
constinit core::CachedSwitch calc_view_switch{"QV7_CALC_VIEW"};
constinit core::CachedSwitch tick_dt_switch{"QV7_TICK_DT"};
constinit core::CachedSwitch save_load_switch{kSaveLoadSwitch};
constexpr float kDefaultTickDt = 1.0f / 60.0f;

// Splits the statement count in two: the summary prints this value for begin-play and takes it off
// the final count for the ticks. With 1000 here and 1600 at the end, it shows 1000 and 600.
LevelExitCode take_statement_baseline(LevelRun& run) {
  run.statement_baseline = run.vm.statements_executed;
  return std::nullopt;
}

// Set-up steps 5 and 6 still fall inside the measured time, as does after-loop step 1, which runs
// before the timer is stopped.
LevelExitCode start_ticks_timer(LevelRun& run) {
  run.ticks_start = Clock::now();
  return std::nullopt;
}

// The cast plan, then the climb plan.
LevelExitCode read_scenario_plans(LevelRun& run) {
  run.cast = cast_test_from_env();
  run.mount_plan = mount_test_from_env();
  return std::nullopt;
}

LevelExitCode cast_when_planned(LevelRun& run) {
  if (!run.cast) return std::nullopt;
  // Only level geometry blocks the scenario's spot search, as the climb's.
  return cast_test_tick(run.vm, *run.cast, run.t, run.out, level_climb_probes(run.vm).trace);
}

// The start is stored anew on every pass, so the steps after this one can tell when the world tick
// of their own pass began.
LevelExitCode tick_the_world(LevelRun& run) {
  run.tick_start = Clock::now();
  world::tick_world(run.vm, tick_dt_from_env());
  return std::nullopt;
}

LevelExitCode calc_view_when_asked(LevelRun& run) {
  // Only the script's side effects matter; the view itself is dropped.
  if (calc_view_switch.present()) (void)world::player_calc_view(run.vm);
  return std::nullopt;
}

LevelExitCode mount_test_when_planned(LevelRun& run) {
  if (!run.mount_plan) return std::nullopt;
  return mount_test_tick(run.vm, *run.mount_plan, run.t, run.out, level_climb_probes(run.vm));
}

// Both of the runner's own saves are looked at after the world tick and
// before a travel replaces the World that knows how the queued one went.
LevelExitCode check_the_runners_saves(LevelRun& run) {
  note_queued_save_outcome(run);
  // The switch holds a tick number counted from 0: 0 checks after the first world tick, and a
  // number not below run.ticks is not reached. A failed check is only kept, so the run goes on to
  // its reports.
  if (save_load_switch.u32() == run.t) {
    if (auto checked = save_load_check(run.vm, run.out); !checked) keep_failed_save(run, checked.error());
  }
  return std::nullopt;
}

// The result is dropped because it changes nothing here: a failed travel has printed its line, and
// the next tick runs on whatever level is attached.
LevelExitCode travel_when_asked(LevelRun& run) {
  (void)apply_pending_travel(run.vm, run.out);
  return std::nullopt;
}

LevelExitCode stop_ticks_timer(LevelRun& run) {
  run.ticks_took = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - run.ticks_start);
  return std::nullopt;
}

// After a travel these are the counts of the level attached last, not of the one first loaded. The
// error lines are moved out and the world's log is left empty, so the later steps must read them
// from the run.
LevelExitCode read_summary_counts(LevelRun& run) {
  world::World& world = world::world_of(run.vm);
  run.actors = world.actors.size();
  run.spawned = world.spawn_counter;
  run.error_lines = std::exchange(world.error_log, {});
  return std::nullopt;
}

LevelExitCode print_summary_line(LevelRun& run) {
  run.out << level_summary_line(run, run.vm.statements_executed);
  return std::nullopt;
}

// The script errors come from the run, since after-loop step 5 has emptied the world's own log;
// the other reports read the Vm directly.
LevelExitCode print_end_reports(LevelRun& run) {
  report_player(run.vm, run.out);
  report_script_errors(run.error_lines, run.out);
  report_unimplemented_natives(run.vm, run.out);
  report_tick_profile(run.vm, run.out);
  report_runtime_profile(run.vm, run.out);
  report_log_lines(run.vm, run.out);
  return std::nullopt;
}

// Goes through the table in index order. Calling an empty std::function would throw, hence the
// skip. The test is whether a code is present, not whether it is non-zero, so a step that returns
// 0 ends the run too.
template <std::size_t N>
LevelExitCode run_table(LevelRun& run, const std::array<LevelStep, N>& table) {
  for (const LevelStep& step : table) {
    if (!step) continue;
    if (const LevelExitCode code = step(run)) return code;
  }
  return std::nullopt;
}

}  // namespace

void apply_level_flags(script::Vm& vm) {
  vm.set_profiling(core::env_present(kProfileSwitch));
  vm.trace_states = core::env_present(kTraceStatesSwitch);
}

void keep_failed_save(LevelRun& run, const world::SaveError& failure) {
  if (!run.failed_save) run.failed_save = failure.text();
}

float tick_dt_from_env() { return tick_dt_switch.f32().value_or(kDefaultTickDt); }

// Entries are plain assignments, so each number needs a single owner: a second assignment would
// silently replace the first. The accessors subtract 1 and use at(), so a number outside its table
// throws.
LevelSteps driver_steps() {
  LevelSteps steps;
  steps.setup_step(2) = take_statement_baseline;
  steps.setup_step(4) = start_ticks_timer;
  steps.setup_step(6) = read_scenario_plans;
  steps.tick_step(21) = cast_when_planned;
  steps.tick_step(22) = mount_test_when_planned;
  steps.tick_step(23) = tick_the_world;
  steps.tick_step(24) = calc_view_when_asked;
  steps.tick_step(25) = check_the_runners_saves;
  steps.tick_step(26) = travel_when_asked;
  steps.after_loop_step(2) = stop_ticks_timer;
  steps.after_loop_step(5) = read_summary_counts;
  steps.after_loop_step(6) = print_summary_line;
  steps.after_loop_step(7) = print_end_reports;
  add_setup_probe_step(steps);
  add_tick_action_steps(steps);
  add_player_action_steps(steps);
  add_periodic_log_steps(steps);
  add_end_report_steps(steps);
  return steps;
}

// With 0 ticks the tick table is skipped and the after-loop table still runs. After a full loop
// run.t equals run.ticks, one more than the last tick's number.
LevelExitCode run_level_steps(LevelRun& run, const LevelSteps& steps) {
  if (const LevelExitCode code = run_table(run, steps.setup)) return code;
  for (run.t = 0; run.t < run.ticks; ++run.t) {
    if (const LevelExitCode code = run_table(run, steps.tick)) return code;
  }
  return run_table(run, steps.after_loop);
}

// Needs the timer stopped and the counts read beforehand. The subtraction is unsigned, so
// statements_now must not be below the baseline.
std::string level_summary_line(const LevelRun& run, std::uint64_t statements_now) {
  return fmt::format(
      "{}: {} actors ({} spawned), begin-play {} ({} statements),          {} ticks {} ({} "
      "statements)\n",
      run.map, run.actors, run.spawned, core::duration_text(run.begin_play), run.statement_baseline,
      run.ticks, core::duration_text(run.ticks_took), statements_now - run.statement_baseline);
}

}  // namespace qv7::run
