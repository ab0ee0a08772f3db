#pragma once
// The budget for the bytes script data owns: texts, arrays and struct
// members of Values, objects' value lists, names, the script log and saved
// values. One count for the process, kept as storage is made and released
// (each Value records what it charged, so the count cannot drift), and one
// budget it must stay under.
//
// While script code runs (a function body's statements and expressions) a
// charge that would pass the budget throws ScriptMemoryExhausted before the
// storage is made; each body catches it and fails its call with
// "script memory limit of {} bytes reached in {}". Everywhere else (natives,
// level load, class loading, saves, tools) charges only count: a native
// that left the count past the budget fails its call once it has returned,
// and code that can make a large value in one go asks script_memory_fits
// before it starts. So no world structure is ever left half made.
//
// The runtime runs on one thread (nothing in the project starts another),
// so the count and the flag are plain globals: a charge is an add and a
// compare.

#include <cstdint>
#include <string_view>

#include "script/script_error.h"

namespace qv7::script {

// Script data may own at most this many bytes. A script that fills it must
// still leave the whole process under 1 GiB, and the count sees what the
// values own, not every byte they cost (the allocator's own overhead, the
// object records, hash-map nodes) nor the runtime's own memory: a level of
// the size a real one has, filled to a budget of a full gibibyte, peaks a
// few per cent past it. An eighth of the gibibyte is left for all that.
inline constexpr std::int64_t kScriptMemoryBudget = std::int64_t{896} << 20;

// Thrown by a charge past the budget while script code runs, and caught by
// the body that runs it. Deliberately not a std::exception, so no handler
// written for anything else catches it by accident.
struct ScriptMemoryExhausted {};

namespace memory_budget_detail {
extern std::int64_t used;
extern std::int64_t budget;
extern bool armed;
extern std::uint64_t made;
[[noreturn, gnu::cold]] void throw_exhausted();
}  // namespace memory_budget_detail

// Adds `bytes` to the count; while script code runs, throws instead when
// that would pass the budget (the count then stays as it was).
inline void charge_script_memory(std::int64_t bytes) {
  namespace d = memory_budget_detail;
  if (d::armed && d::used + bytes > d::budget) [[unlikely]] d::throw_exhausted();
  d::used += bytes;
  d::made += static_cast<std::uint64_t>(bytes);
}
// Adds `bytes` to the count and never throws: for what must be kept
// whatever the budget says (a diagnostic line), bounded by a cap of its own.
inline void count_script_memory(std::int64_t bytes) { memory_budget_detail::used += bytes; }
// Takes back bytes charged earlier. Never throws.
inline void release_script_memory(std::int64_t bytes) { memory_budget_detail::used -= bytes; }

inline std::int64_t script_memory_used() { return memory_budget_detail::used; }
// Every byte ever charged through charge_script_memory: storage made, for
// copies as for new values. Making storage is work in proportion to its
// size (a copy of a long text is one statement but a mebibyte written), so
// the work meter takes units for what this grows by
// (WorkMeter::charge_made).
inline std::uint64_t script_bytes_made() { return memory_budget_detail::made; }
inline std::int64_t script_memory_budget() { return memory_budget_detail::budget; }
// Whether the count has passed the budget (only code that merely counts can
// take it there).
inline bool script_memory_exceeded() {
  return memory_budget_detail::used > memory_budget_detail::budget;
}
// Whether `bytes` more would still be within the budget.
inline bool script_memory_fits(std::uint64_t bytes) {
  namespace d = memory_budget_detail;
  return d::used <= d::budget && bytes <= static_cast<std::uint64_t>(d::budget - d::used);
}

// Before making something of about `bytes` in pieces: while script code
// runs, throws ScriptMemoryExhausted at once when it would pass the budget,
// so that no work is spent on what the budget would stop halfway. Charges
// nothing (the pieces charge for themselves).
inline void expect_script_memory(std::uint64_t bytes) {
  if (memory_budget_detail::armed && !script_memory_fits(bytes)) [[unlikely]] {
    memory_budget_detail::throw_exhausted();
  }
}

// Whether a charge past the budget throws now.
inline bool script_memory_armed() { return memory_budget_detail::armed; }

// "script memory limit of {budget} bytes reached in {where}": how a script
// call fails at the budget, `where` being the full name of the function
// that could not go on (a script function, or a native that refused to
// build its result).
ScriptError script_memory_limit_error(std::string_view where);

// Sets the budget and returns the one it replaces: the tests run their
// hostile scripts against a few mebibytes instead of kScriptMemoryBudget.
std::int64_t set_script_memory_budget(std::int64_t bytes);

// Arms the throw for its lifetime (script code runs) or disarms it (a native
// runs), restoring what was in force before.
class ScriptMemoryMode {
 public:
  explicit ScriptMemoryMode(bool armed) : saved_(memory_budget_detail::armed) {
    memory_budget_detail::armed = armed;
  }
  ~ScriptMemoryMode() { memory_budget_detail::armed = saved_; }
  ScriptMemoryMode(const ScriptMemoryMode&) = delete;
  ScriptMemoryMode& operator=(const ScriptMemoryMode&) = delete;

 private:
  bool saved_;
};

// Runs `call` (a native) with the throw disarmed; once it has returned, a
// count it left past the budget fails the call while script code runs
// (throwing, so that its result is dropped as the body unwinds).
template <class Call>
[[gnu::always_inline]] inline auto call_counting(Call&& call) {
  auto result = [&] {
    const ScriptMemoryMode counting(false);
    return call();
  }();
  if (script_memory_exceeded() && script_memory_armed()) [[unlikely]] {
    memory_budget_detail::throw_exhausted();
  }
  return result;
}

// Bytes charged for something that is not a Value (a name, a log line, an
// object's value list, an iterator's rows), given back when the holder is
// destroyed or reset; a move hands the record over.
class ScriptMemoryCharge {
 public:
  ScriptMemoryCharge() = default;
  ~ScriptMemoryCharge() { release_script_memory(bytes_); }
  ScriptMemoryCharge(ScriptMemoryCharge&& other) noexcept : bytes_(other.bytes_) {
    other.bytes_ = 0;
  }
  ScriptMemoryCharge& operator=(ScriptMemoryCharge&& other) noexcept {
    if (this != &other) {
      release_script_memory(bytes_);
      bytes_ = other.bytes_;
      other.bytes_ = 0;
    }
    return *this;
  }
  ScriptMemoryCharge(const ScriptMemoryCharge&) = delete;
  ScriptMemoryCharge& operator=(const ScriptMemoryCharge&) = delete;

  // Charges `bytes` more (charge_script_memory: may throw while armed).
  void add(std::int64_t bytes) {
    charge_script_memory(bytes);
    bytes_ += bytes;
  }
  // Counts `bytes` more (count_script_memory: never throws).
  void count(std::int64_t bytes) {
    count_script_memory(bytes);
    bytes_ += bytes;
  }
  // Brings the record to `bytes`, counting or giving back the difference
  // (never throws).
  void settle(std::int64_t bytes) {
    count_script_memory(bytes - bytes_);
    bytes_ = bytes;
  }
  std::int64_t bytes() const { return bytes_; }

 private:
  std::int64_t bytes_ = 0;
};

}  // namespace qv7::script
