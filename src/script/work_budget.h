#pragma once
// The runaway budget: the work a script call may do before it is taken for
// a runaway loop, in units of about one statement's cost.
//
// A call entered from outside script code (an event, a timer, state code,
// the runner's call command, a callback raised while no script body runs)
// starts the budget afresh; every body it runs, however deeply nested, and
// every callback a native raises during it, takes from that one budget, so
// nesting cannot multiply it. Each statement takes one unit, the text
// natives take units for the bytes they read and write, and the storage
// values are made with (copies included) is taken for when the next
// statement off the quick path starts. When a statement
// finds the budget empty its body fails with "runaway loop in {function}".
//
// A work period (the world's tick) caps the total over every outermost call
// made during it: a call starts with what is left of the period when that is
// less than the per-call budget, so once the period is spent its remaining
// calls fail as runaway at their first statement.
//
//   const WorkPeriod tick(vm.work, kTickWorkBudget);   // around a tick
//   vm.work.start_outermost_call();                    // a body from outside
//   vm.work.charge(text_work_units(bytes));            // a text native

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace qv7::script {

// Units one outermost call may use: at most one fewer statements run, since
// the statement that finds the budget empty fails instead of running.
inline constexpr std::uint64_t kRunawayBudget = 10'000'000;

// Bytes a text native reads or writes per unit of work. Counting the
// characters of a text and the worst case of a search take about 1.6 to 2 ns
// a byte (bench_text_natives), so a unit of them costs about 30 ns: what a
// statement that calls a native costs (a plain statement of a loop takes a
// few ns). A text shorter than this costs nothing beyond its statement.
inline constexpr std::size_t kTextBytesPerWorkUnit = 16;

// Bytes of storage made (a value's text or elements, copies included) per
// unit of work: making storage is an allocation and a copy at memory speed,
// some 0.1 ns a byte, so a unit buys a few hundred bytes. Any less and a
// script that fills the memory budget would be stopped as a runaway first.
inline constexpr std::uint64_t kMadeBytesPerWorkUnit = 256;

inline constexpr std::uint64_t text_work_units(std::size_t bytes) {
  return bytes / kTextBytesPerWorkUnit;
}

struct WorkBudget {
  // What the running outermost call has left. Script bodies read and write
  // it in place (a stretch of quick statements keeps it in a register and
  // writes it back before anything can call out).
  std::uint64_t left = kRunawayBudget;
  // What the latest outermost call started with: granted - left is what it
  // has used so far.
  std::uint64_t granted = kRunawayBudget;
  // Whether a work period is running, and what it has left once the calls
  // before the latest one are counted.
  bool in_period = false;
  std::uint64_t period_left = 0;

  // A fresh budget for a call entered from outside script code: the
  // per-call budget, or what the period has left when that is less (never
  // below one unit, which the first statement takes and fails on).
  void start_outermost_call() {
    std::uint64_t grant = kRunawayBudget;
    if (in_period) {
      period_left -= std::min(period_left, used());
      grant = std::max<std::uint64_t>(1, std::min(grant, period_left));
    }
    left = grant;
    granted = grant;
  }

  // Takes `units` for work other than a statement. The budget is left with
  // at least the one unit the next statement takes, so that statement
  // reports the runaway in its own function; work done by one native call
  // is bounded by the size caps on what it reads and makes.
  void charge(std::uint64_t units) {
    left = left > units ? left - units : std::min<std::uint64_t>(left, 1);
  }

  // The bytes of storage made (script_bytes_made) that the budget has
  // taken units for.
  std::uint64_t made_seen = 0;

  // Takes units for the storage made since it was last asked
  // (kMadeBytesPerWorkUnit): a statement that copies a long value does far
  // more than a statement's work. Left over bytes wait for the next call.
  void charge_made(std::uint64_t made) {
    const std::uint64_t fresh = made - made_seen;
    if (fresh < kMadeBytesPerWorkUnit) [[likely]] return;
    const std::uint64_t units = fresh / kMadeBytesPerWorkUnit;
    charge(units);
    made_seen += units * kMadeBytesPerWorkUnit;
  }

  // What the latest outermost call has used.
  std::uint64_t used() const { return granted > left ? granted - left : 0; }

  void begin_period(std::uint64_t units) {
    in_period = true;
    period_left = units;
    granted = left;  // nothing used yet within the period
  }
  void end_period() { in_period = false; }
};

// A work period for the lifetime of the object.
class WorkPeriod {
 public:
  WorkPeriod(WorkBudget& budget, std::uint64_t units) : budget_(budget) {
    budget_.begin_period(units);
  }
  ~WorkPeriod() { budget_.end_period(); }
  WorkPeriod(const WorkPeriod&) = delete;
  WorkPeriod& operator=(const WorkPeriod&) = delete;

 private:
  WorkBudget& budget_;
};

}  // namespace qv7::script
