#pragma once
// Two guards against script code that never ends.
//
// The runaway budget belongs to one run of a body's statements: every body
// (nested or not, and every resumption of state code) starts with
// kRunawayBudget, each statement takes one, and the statement that finds it
// spent fails its body with "runaway loop in {that body's function}". A
// nested call has a budget of its own, so ordinary code never meets it
// short of a loop that runs ten million statements in one body.
//
// The work meter bounds what nesting and long texts would otherwise let
// through. It is a bucket the Vm holds, in work units of about one
// statement's cost: every statement takes a unit from it (as well as from
// its body's budget), the text natives take units for the bytes they read
// and write, and the storage values are made with (copies included) is
// taken for when the next statement off the quick path starts. Outside a
// level every call entered from outside script code finds the bucket full;
// a level holds it once it loads, so that its begin-play and ticks draw on
// one bucket, which every tick tops up by kWorkRefillUnits. When a
// statement finds the bucket empty, the outermost call running fails with
// "runaway loop in {its function}", and every call after it fails at its
// first statement until the bucket is topped up.
//
//   vm.work.hold_full();                          // a level loads
//   vm.work.top_up();                             // every tick
//   vm.work.start_outermost_call(function);       // a body from outside
//   vm.work.charge(text_work_units(bytes));       // a text native

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "script/property_type.h"

namespace qv7::script {

// Statements one run of a body may take: at most one fewer run, since the
// statement that finds the budget spent fails instead of running.
inline constexpr std::uint64_t kRunawayBudget = 10'000'000;

// What the work meter's bucket holds at most: five full call budgets, so
// that a level's set-up burst (its begin-play, or its actors' first tick)
// may do that much at once without any of it being taken for a runaway.
inline constexpr std::uint64_t kWorkBucketUnits = 5 * kRunawayBudget;

// What every tick puts back into the bucket: 300,000,000 units a second at
// sixty ticks, far above what real content does (the demo level's busiest
// tick uses 97), while a hostile level is held to about that per tick, some
// tens of milliseconds of work, and to some 350,000,000 units over sixty.
inline constexpr std::uint64_t kWorkRefillUnits = kRunawayBudget / 2;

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

// What a work meter's bucket holds at most and what a tick puts back.
struct WorkMeterSizes {
  std::uint64_t top = kWorkBucketUnits;
  std::uint64_t refill = kWorkRefillUnits;
};

namespace work_meter_detail {
extern WorkMeterSizes sizes;
}  // namespace work_meter_detail

// Sets the sizes of the meters made from now on and returns the ones it
// replaces: the tests run their hostile levels against a bucket of one call's
// budget, where a real one would spend five times the work to stop them.
WorkMeterSizes set_work_meter_sizes(WorkMeterSizes sizes);

struct WorkMeter {
  // What the bucket holds at most and what a tick puts back
  // (kWorkBucketUnits and kWorkRefillUnits, unless the tests scaled them).
  std::uint64_t top = work_meter_detail::sizes.top;
  std::uint64_t refill = work_meter_detail::sizes.refill;
  // The units in the bucket. Script bodies read and write it in place (a
  // stretch of quick statements keeps it in a register and writes it back
  // before anything can call out).
  std::uint64_t left = top;
  // Whether a level holds the bucket: outermost calls then draw on what is
  // left instead of finding it full.
  bool held = false;
  // The function of the latest call entered from outside script code, which
  // an empty bucket names.
  EntryIndex outermost = 0;
  // The bytes of storage made (script_bytes_made) that the bucket has
  // given units for.
  std::uint64_t made_seen = 0;

  // A call entered from outside script code (no body running around it).
  void start_outermost_call(EntryIndex function) {
    if (!held) left = top;
    outermost = function;
  }

  // A level has loaded (or starts to): its calls draw on a full bucket.
  void hold_full() {
    held = true;
    left = top;
  }
  // A tick's top-up, never past the top; the first tick of a level not
  // loaded as one (a world built by hand) holds the bucket full.
  void top_up() {
    if (!held) {
      hold_full();
      return;
    }
    left = std::min(top, left + refill);
  }
  // Takes `units` for work other than a statement. The bucket is left with
  // at least the one unit the next statement takes, so that statement
  // reports the runaway; work done by one native call is bounded by the
  // size caps on what it reads and makes.
  void charge(std::uint64_t units) {
    left = left > units ? left - units : std::min<std::uint64_t>(left, 1);
  }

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
};

}  // namespace qv7::script
