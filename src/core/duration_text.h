#pragma once
// Durations as the programs print them: in the largest of s, ms, µs and ns
// with a whole part of at least 1, exact fraction, no trailing zeros
// (1.204533s, 86.5ms, 250µs, 0ns).

#include <chrono>
#include <string>

namespace qv7::core {

std::string duration_text(std::chrono::nanoseconds duration);

// Milliseconds as the profile reports print them: whole seconds plus the
// remaining nanoseconds, in double, times 1000.
double duration_ms(std::chrono::nanoseconds duration);

}  // namespace qv7::core
