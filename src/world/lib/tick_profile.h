#pragma once
// The tick's profile tables, filled only while profiling is switched on and
// walked by the runner's report in key order.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "script/property_type.h"

namespace qv7::world {

// Total time per tick phase.
using TickProfile = std::map<std::string, std::chrono::nanoseconds, std::less<>>;

// Calls and total time per (phase, class).
struct ClassProfileEntry {
  std::uint32_t count = 0;
  std::chrono::nanoseconds total{0};
};
using ClassProfile = std::map<std::pair<std::string, script::EntryIndex>, ClassProfileEntry>;

}  // namespace qv7::world
