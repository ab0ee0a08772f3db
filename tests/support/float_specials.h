#pragma once
// The float values tests feed to conversions and operators most often.

#include <limits>

namespace qv7::testing {

inline const float kNaN = std::numeric_limits<float>::quiet_NaN();
inline const float kInf = std::numeric_limits<float>::infinity();

}  // namespace qv7::testing
