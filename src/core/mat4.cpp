/*
 * Matrix arithmetic on nested float arrays, indexed group first and element second. A group acts
 * as a column: mat4_transform_point() scales groups 0 to 2 by x, y and z and adds group 3 as the
 * translation. The product and the inverse keep that layout, so their results can be passed
 * straight back in.
 */
#include "core/mat4.h"

#include <cmath>

namespace qv7::core {

// Inverts by cofactors: the adjugate divided by the determinant. The matrix must be invertible,
// since a determinant of 0 is not caught and leaves infinities or NaNs in the result. For a
// diagonal of 2, 4, 5, 1, adj[0][0] is 20 and det is 40, so out[0][0] is 0.5.
Mat4 mat4_inverse(const Mat4& m) {
  const auto& [c0, c1, c2, c3] = m;
  // 2x2 sub-determinants of the last two groups, then of the second and
  // fourth, then of the second and third.
  const float s00 = c2[2] * c3[3] - c3[2] * c2[3];
  const float s02 = c1[2] * c3[3] - c3[2] * c1[3];
  const float s03 = c1[2] * c2[3] - c2[2] * c1[3];
  const float s04 = c2[1] * c3[3] - c3[1] * c2[3];
  const float s06 = c1[1] * c3[3] - c3[1] * c1[3];
  const float s07 = c1[1] * c2[3] - c2[1] * c1[3];
  const float s08 = c2[1] * c3[2] - c3[1] * c2[2];
  const float s10 = c1[1] * c3[2] - c3[1] * c1[2];
  const float s11 = c1[1] * c2[2] - c2[1] * c1[2];
  const float s12 = c2[0] * c3[3] - c3[0] * c2[3];
  const float s14 = c1[0] * c3[3] - c3[0] * c1[3];
  const float s15 = c1[0] * c2[3] - c2[0] * c1[3];
  const float s16 = c2[0] * c3[2] - c3[0] * c2[2];
  const float s18 = c1[0] * c3[2] - c3[0] * c1[2];
  const float s19 = c1[0] * c2[2] - c2[0] * c1[2];
  const float s20 = c2[0] * c3[1] - c3[0] * c2[1];
  const float s22 = c1[0] * c3[1] - c3[0] * c1[1];
  const float s23 = c1[0] * c2[1] - c2[0] * c1[1];

  // Lane i serves the cofactors that leave out group i. Lanes 0 and 1 both need the minor of
  // groups 2 and 3, hence the repeated first entry; v0 to v3 supply the remaining group, which is
  // c1 for lane 0 and c0 for the others.
  const std::array<float, 4> fac0{s00, s00, s02, s03};
  const std::array<float, 4> fac1{s04, s04, s06, s07};
  const std::array<float, 4> fac2{s08, s08, s10, s11};
  const std::array<float, 4> fac3{s12, s12, s14, s15};
  const std::array<float, 4> fac4{s16, s16, s18, s19};
  const std::array<float, 4> fac5{s20, s20, s22, s23};

  const std::array<float, 4> v0{c1[0], c0[0], c0[0], c0[0]};
  const std::array<float, 4> v1{c1[1], c0[1], c0[1], c0[1]};
  const std::array<float, 4> v2{c1[2], c0[2], c0[2], c0[2]};
  const std::array<float, 4> v3{c1[3], c0[3], c0[3], c0[3]};

  // The adjugate, one group at a time, with the cofactor signs alternating.
  Mat4 adj{};
  for (int i = 0; i < 4; ++i) {
    const float sign_a = (i % 2 == 0) ? 1.0f : -1.0f;
    const float sign_b = -sign_a;
    adj[0][i] = (v1[i] * fac0[i] - v2[i] * fac1[i] + v3[i] * fac2[i]) * sign_a;
    adj[1][i] = (v0[i] * fac0[i] - v2[i] * fac3[i] + v3[i] * fac4[i]) * sign_b;
    adj[2][i] = (v0[i] * fac1[i] - v1[i] * fac3[i] + v3[i] * fac5[i]) * sign_a;
    adj[3][i] = (v0[i] * fac2[i] - v1[i] * fac4[i] + v2[i] * fac5[i]) * sign_b;
  }

  // The determinant: the first group of the input against the first
  // element of each adjugate group.
  const float det = c0[0] * adj[0][0] + c0[1] * adj[1][0] + c0[2] * adj[2][0] + c0[3] * adj[3][0];
  const float inv_det = 1.0f / det;
  Mat4 out{};
  for (int g = 0; g < 4; ++g) {
    for (int i = 0; i < 4; ++i) out[g][i] = adj[g][i] * inv_det;
  }
  return out;
}

// The product applies b first and then a to a point.
Mat4 mat4_multiply(const Mat4& a, const Mat4& b) {
  Mat4 out{};
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a[k][r] * b[c][k];
      out[c][r] = sum;
    }
  }
  return out;
}

// Takes the point's fourth coordinate as 1 and neither computes nor divides by a resulting w, so a
// projection needs more than this.
Vec3 mat4_transform_point(const Mat4& m, Vec3 p) {
  return {m[0][0] * p.x + m[1][0] * p.y + m[2][0] * p.z + m[3][0],
          m[0][1] * p.x + m[1][1] * p.y + m[2][1] * p.z + m[3][1],
          m[0][2] * p.x + m[1][2] * p.y + m[2][2] * p.z + m[3][2]};
}

Mat3 rotator_to_matrix3(std::int32_t pitch, std::int32_t yaw, std::int32_t roll) {
  const float p = static_cast<float>(pitch) * kRadiansPerRotatorUnit;
  const float y = static_cast<float>(yaw) * kRadiansPerRotatorUnit;
  const float r = static_cast<float>(roll) * kRadiansPerRotatorUnit;
  const float sp = std::sin(p), cp = std::cos(p);
  const float sy = std::sin(y), cy = std::cos(y);
  const float sr = std::sin(r), cr = std::cos(r);
  // Each inner triple is one turned axis of unit length. Zero angles give the identity; a yaw of a
  // quarter turn alone gives about {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, and a positive pitch tilts
  // the first axis towards +z.
  return {{{cp * cy, cp * sy, sp},
           {sr * sp * cy - sy * cr, sr * sp * sy + cy * cr, -sr * cp},
           {-(cr * sp * cy + sy * sr), cy * sr - cr * sp * sy, cp * cr}}};
}

}  // namespace qv7::core
