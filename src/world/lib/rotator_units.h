#pragma once
// Rotator angles as the world's moves and turns take them: 65536 units to a
// turn, radians converted at the rounded-to-float rate and wrapped to
// 0..65535.

#include <cstdint>

#include "core/numeric.h"

namespace qv7::world {

inline constexpr std::int32_t kHalfTurn = 32768;
inline constexpr std::int32_t kFullTurn = 65536;

// Rotator units per radian, rounded to float.
inline constexpr float kRotatorUnitsPerRadian = 10430.378f;

// Radians to rotator units: rounded to the nearest, saturated, then taken
// modulo 65536.
inline std::int32_t rotator_units(float radians) {
  return core::low_16_bits(core::float_round_to_int_saturating(radians * kRotatorUnitsPerRadian));
}

}  // namespace qv7::world
