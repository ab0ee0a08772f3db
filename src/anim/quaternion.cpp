#include "anim/quaternion.h"

#include <cmath>

namespace qv7::anim {

namespace {

// Abramowitz and Stegun 4.4.46.
constexpr float kAcosA0 = 1.5707963050f;
constexpr float kAcosA1 = -0.2145988016f;
constexpr float kAcosA2 = 0.0889789874f;
constexpr float kAcosA3 = -0.0501743046f;
constexpr float kAcosA4 = 0.0308918810f;
constexpr float kAcosA5 = -0.0170881256f;
constexpr float kAcosA6 = 0.0066700901f;
constexpr float kAcosA7 = -0.0012624911f;

// The odd sine polynomial r·(1 + r²·(s1 + r²·(s2 + ...))).
constexpr float kSinS1 = -0.16666667f;
constexpr float kSinS2 = 0.008333331f;
constexpr float kSinS3 = -0.00019840874f;
constexpr float kSinS4 = 2.7525562e-6f;
constexpr float kSinS5 = -2.3889859e-8f;

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;

// Four floats handled together: every operation works lane by lane, in
// the order the scalar formulas give (the build never fuses a multiply and
// an add), so the results are those of the scalar formulas.
using QuatLanes = float __attribute__((vector_size(16)));

QuatLanes quat_lanes(Quat q) { return QuatLanes{q.x, q.y, q.z, q.w}; }

Quat quat_from_lanes(QuatLanes v) { return {v[0], v[1], v[2], v[3]}; }

// x·x + y·y + z·z + w·w, summed in that order.
float lanes_dot(QuatLanes a, QuatLanes b) {
  const QuatLanes p = a * b;
  return p[0] + p[1] + p[2] + p[3];
}

QuatLanes lanes_normalized_or_identity(QuatLanes v) {
  const float length = std::sqrt(lanes_dot(v, v));
  if (!(length > 0.0f) || !std::isfinite(length)) return quat_lanes(kIdentityQuat);
  return v / length;
}

QuatLanes sin_lanes(QuatLanes angles) {
  QuatLanes r = angles;
  for (int i = 0; i < 4; ++i) {
    // Within half a turn the nearest whole number of turns is 0, which
    // leaves the angle as it is: only larger angles pay for the rounding.
    if (!(std::fabs(r[i]) < kPi)) r[i] = r[i] - kTwoPi * std::round(r[i] / kTwoPi);
    if (std::fabs(r[i]) > kHalfPi) r[i] = (r[i] < 0.0f ? -kPi : kPi) - r[i];
  }
  const QuatLanes r2 = r * r;
  return r * (1.0f + r2 * (kSinS1 + r2 * (kSinS2 + r2 * (kSinS3 + r2 * (kSinS4 + r2 * kSinS5)))));
}

}  // namespace

float quat_dot(Quat a, Quat b) { return lanes_dot(quat_lanes(a), quat_lanes(b)); }

Quat normalize_or_identity(Quat q) { return quat_from_lanes(lanes_normalized_or_identity(quat_lanes(q))); }

float acos_approx(float x) {
  const float poly =
      kAcosA0 +
      x * (kAcosA1 +
           x * (kAcosA2 + x * (kAcosA3 + x * (kAcosA4 + x * (kAcosA5 + x * (kAcosA6 + x * kAcosA7))))));
  const float rest = 1.0f - x;
  return std::sqrt(rest > 0.0f ? rest : 0.0f) * poly;
}

std::array<float, 4> sin_approx(std::array<float, 4> angles) {
  const QuatLanes s = sin_lanes(QuatLanes{angles[0], angles[1], angles[2], angles[3]});
  return {s[0], s[1], s[2], s[3]};
}

Quat blend_rotation(Quat q0, Quat q1, float a) {
  const QuatLanes from = lanes_normalized_or_identity(quat_lanes(q0));
  QuatLanes to = lanes_normalized_or_identity(quat_lanes(q1));
  const float dot = lanes_dot(from, to);
  if (dot < 0.0f) to = -to;
  const float d = std::fabs(dot);
  const float keep = 1.0f - a;
  if (d > kNlerpThreshold) return quat_from_lanes(lanes_normalized_or_identity(from * keep + to * a));
  const float theta = acos_approx(d);
  const QuatLanes s = sin_lanes(QuatLanes{keep * theta, a * theta, theta, 0.0f});
  return quat_from_lanes((from * s[0] + to * s[1]) / s[2]);
}

core::Mat4 quat_to_matrix(Quat q, core::Vec3 t) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  return {{{1.0f - 2.0f * y * y - 2.0f * z * z, 2.0f * x * y + 2.0f * z * w, 2.0f * x * z - 2.0f * y * w, 0.0f},
           {2.0f * x * y - 2.0f * z * w, 1.0f - 2.0f * x * x - 2.0f * z * z, 2.0f * y * z + 2.0f * x * w, 0.0f},
           {2.0f * x * z + 2.0f * y * w, 2.0f * y * z - 2.0f * x * w, 1.0f - 2.0f * x * x - 2.0f * y * y, 0.0f},
           {t.x, t.y, t.z, 1.0f}}};
}

Quat axes_to_quat(const core::Mat3& axes) {
  // m(r, c): row r of the matrix whose columns are the axes.
  auto m = [&axes](int r, int c) { return axes[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)]; };
  const float trace = m(0, 0) + m(1, 1) + m(2, 2);
  Quat q;
  if (trace > 0.0f) {
    const float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = {(m(2, 1) - m(1, 2)) / s, (m(0, 2) - m(2, 0)) / s, (m(1, 0) - m(0, 1)) / s, 0.25f * s};
  } else if (m(0, 0) > m(1, 1) && m(0, 0) > m(2, 2)) {
    const float s = std::sqrt(1.0f + m(0, 0) - m(1, 1) - m(2, 2)) * 2.0f;
    q = {0.25f * s, (m(0, 1) + m(1, 0)) / s, (m(0, 2) + m(2, 0)) / s, (m(2, 1) - m(1, 2)) / s};
  } else if (m(1, 1) > m(2, 2)) {
    const float s = std::sqrt(1.0f + m(1, 1) - m(0, 0) - m(2, 2)) * 2.0f;
    q = {(m(0, 1) + m(1, 0)) / s, 0.25f * s, (m(1, 2) + m(2, 1)) / s, (m(0, 2) - m(2, 0)) / s};
  } else {
    const float s = std::sqrt(1.0f + m(2, 2) - m(0, 0) - m(1, 1)) * 2.0f;
    q = {(m(0, 2) + m(2, 0)) / s, (m(1, 2) + m(2, 1)) / s, 0.25f * s, (m(1, 0) - m(0, 1)) / s};
  }
  return normalize_or_identity(q);
}

}  // namespace qv7::anim
