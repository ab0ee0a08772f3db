/*
 * Holds the process-wide count, budget and flag behind the header's inline functions, and builds
 * the error that reports the limit.
 */
#include "script/memory_budget.h"

#include <fmt/format.h>

namespace qv7::script {
namespace memory_budget_detail {

std::int64_t used = 0;
std::int64_t budget = kScriptMemoryBudget;
bool armed = false;
std::uint64_t made = 0;

void throw_exhausted() { throw ScriptMemoryExhausted{}; }

}  // namespace memory_budget_detail

ScriptError script_memory_limit_error(std::string_view where) {
  return ScriptError::runtime(fmt::format("script memory limit of {} bytes reached in {}",
                                          memory_budget_detail::budget, where));
}

std::int64_t set_script_memory_budget(std::int64_t bytes) {
  const std::int64_t previous = memory_budget_detail::budget;
  // The count is untouched, so a lower budget may already be exceeded when this returns.
  memory_budget_detail::budget = bytes;
  return previous;
}

}  // namespace qv7::script
