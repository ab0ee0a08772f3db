#pragma once
// ScopedMemoryBudget: runs a test against a small script memory budget and
// puts the process's budget back afterwards, so that hostile scripts reach
// it within a few mebibytes instead of a gibibyte.

#include <cstdint>

#include "script/memory_budget.h"

namespace qv7::testing {

class ScopedMemoryBudget {
 public:
  explicit ScopedMemoryBudget(std::int64_t bytes) : old_(script::set_script_memory_budget(bytes)) {}
  ~ScopedMemoryBudget() { script::set_script_memory_budget(old_); }
  ScopedMemoryBudget(const ScopedMemoryBudget&) = delete;
  ScopedMemoryBudget& operator=(const ScopedMemoryBudget&) = delete;

 private:
  std::int64_t old_;
};

}  // namespace qv7::testing
