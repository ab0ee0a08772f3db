#pragma once
// Expects each component of a vector within a tolerance of the expected
// one's; a failure names `what`.

#include <gtest/gtest.h>

#include <string_view>

#include "core/vec3.h"

namespace qv7::testing {

inline void expect_vec3_near(const core::Vec3& actual, const core::Vec3& expected, float tolerance,
                             std::string_view what = {}) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

}  // namespace qv7::testing
