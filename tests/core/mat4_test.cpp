/*
 * Pins down the conventions of the matrix and rotator functions: a Mat4 is indexed column first,
 * its translation sits in the last column, and a product applies its right-hand factor first.
 * Results that floats hold exactly are compared for equality, the others within a tolerance.
 */
#include "core/mat4.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv7::core {
namespace {

Mat4 translation(float x, float y, float z) {
  Mat4 m = kMat4Identity;
  m[3] = {x, y, z, 1};
  return m;
}

Mat4 scale(float s) { return {{{s, 0, 0, 0}, {0, s, 0, 0}, {0, 0, s, 0}, {0, 0, 0, 1}}}; }

TEST(Mat4Inverse, ExactCases) {
  const struct {
    const char* what;
    Mat4 m, inverse;
  } cases[] = {
      {"identity", kMat4Identity, kMat4Identity},
      {"translation", translation(1, 2, 3), translation(-1, -2, -3)},
      {"scale", scale(2), scale(0.5f)},
  };
  // Equality is fair here because the determinants are 1 and 8, so dividing by them does not
  // round.
  for (const auto& c : cases) EXPECT_EQ(mat4_inverse(c.m), c.inverse) << c.what;
}

TEST(Mat4Inverse, GeneralMatrixAndItsTranspose) {
  // The determinant is 25, and 1/25 has no exact float, hence the tolerances.
  const Mat4 m = {{{2, 1, 0, 0}, {0, 3, 1, 0}, {1, 0, 4, 0}, {5, -2, 7, 1}}};
  const Mat4 product = mat4_multiply(m, mat4_inverse(m));
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(product[c][r], c == r ? 1.0f : 0.0f, 1e-5f);
  }
  Mat4 t{};
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) t[c][r] = m[r][c];
  }
  // The inverse of a transpose is the transpose of the inverse. In t the values 5, -2 and 7 lie in
  // the bottom row, so an inverse that took that row to be 0, 0, 0, 1 would fail.
  const Mat4 inv = mat4_inverse(m), inv_t = mat4_inverse(t);
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(inv_t[c][r], inv[r][c], 1e-6f);
  }
}

TEST(Mat4Multiply, OrderOfProductAndPoints) {
  // scale then translate: a point is scaled first, then moved.
  const Mat4 st = mat4_multiply(translation(1, 2, 3), scale(2));
  EXPECT_EQ(mat4_transform_point(st, {1, 1, 1}), (Vec3{3, 4, 5}));
  const Mat4 ts = mat4_multiply(scale(2), translation(1, 2, 3));
  // Moved first, then scaled: (1+1)*2, (1+2)*2, (1+3)*2.
  EXPECT_EQ(mat4_transform_point(ts, {1, 1, 1}), (Vec3{4, 6, 8}));
}

TEST(Mat4Inverse, SingularGivesNaNWithoutStopping) {
  for (const auto& group : mat4_inverse(Mat4{})) {
    for (float x : group) EXPECT_TRUE(std::isnan(x));
  }
}

TEST(RotatorToMatrix3, AxesOfQuarterTurns) {
  // Compared bit by bit, as an error in the last place would pass the tolerance below.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(kRadiansPerRotatorUnit), 0x38C90FDBu);
  const struct {
    const char* what;
    std::int32_t pitch, yaw, roll;
    Mat3 axes;
  } cases[] = {
      {"none", 0, 0, 0, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
      {"pitch up", 16384, 0, 0, {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}}},
      {"yaw left", 0, 16384, 0, {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}}},
      {"roll", 0, 0, 16384, {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}}},
      {"a full turn", 65536, -65536, 65536, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
  };
  // The float nearest a quarter turn is not exactly pi/2, so its computed cosine may be a tiny
  // number and not 0.
  constexpr float kTolerance = 1e-5f;
  for (const auto& c : cases) {
    const Mat3 m = rotator_to_matrix3(c.pitch, c.yaw, c.roll);
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 3; ++col) {
        EXPECT_NEAR(m[row][col], c.axes[row][col], kTolerance)
            << c.what << " [" << row << "][" << col << "]";
      }
    }
  }
}

}  // namespace
}  // namespace qv7::core
