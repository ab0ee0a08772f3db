/*
 * Turns nanosecond counts into text and into floating-point milliseconds. The text side walks a
 * table of units from the largest down and splits the count by integer division and remainder, so
 * nothing is rounded.
 */
#include "core/duration_text.h"

#include <cstdint>
#include <string_view>

#include <fmt/core.h>

namespace qv7::core {
namespace {

struct Unit {
  uint64_t nanoseconds;
  int fraction_digits;
  std::string_view suffix;
};

constexpr Unit kUnits[] = {
    {1'000'000'000, 9, "s"}, {1'000'000, 6, "ms"}, {1'000, 3, "\u00b5s"}, {1, 0, "ns"}};

}  // namespace

std::string duration_text(std::chrono::nanoseconds duration) {
  // A negative duration is shown as zero.
  const uint64_t ns = duration.count() > 0 ? static_cast<uint64_t>(duration.count()) : 0;
  for (const Unit& unit : kUnits) {
    if (ns < unit.nanoseconds && unit.nanoseconds != 1) continue;
    std::string text = fmt::format("{}", ns / unit.nanoseconds);
    const uint64_t rest = ns % unit.nanoseconds;
    if (rest != 0) {
      // Zero-padded so the digits keep their place: 1,050,000 ns is 1 ms with a rest of 50000,
      // padded to "050000" and trimmed to "05", hence 1.05ms.
      std::string fraction = fmt::format("{:0{}}", rest, unit.fraction_digits);
      while (fraction.back() == '0') fraction.pop_back();
      text += "." + fraction;
    }
    return text + std::string(unit.suffix);
  }
  return "0ns";
}

double duration_ms(std::chrono::nanoseconds duration) {
  constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
  const std::int64_t seconds = duration.count() / kNanosPerSecond;
  const std::int64_t nanos = duration.count() % kNanosPerSecond;
  return (static_cast<double>(seconds) + static_cast<double>(nanos) / 1e9) * 1000.0;
}

}  // namespace qv7::core
