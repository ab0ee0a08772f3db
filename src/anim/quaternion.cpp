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

Quat quat_scaled(Quat q, float s) { return {q.x * s, q.y * s, q.z * s, q.w * s}; }

Quat quat_sum(Quat a, Quat b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }

}  // namespace

float quat_dot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

Quat normalize_or_identity(Quat q) {
  const float length = std::sqrt(quat_dot(q, q));
  if (!(length > 0.0f) || !std::isfinite(length)) return kIdentityQuat;
  return {q.x / length, q.y / length, q.z / length, q.w / length};
}

float acos_approx(float x) {
  const float poly =
      kAcosA0 +
      x * (kAcosA1 +
           x * (kAcosA2 + x * (kAcosA3 + x * (kAcosA4 + x * (kAcosA5 + x * (kAcosA6 + x * kAcosA7))))));
  const float rest = 1.0f - x;
  return std::sqrt(rest > 0.0f ? rest : 0.0f) * poly;
}

std::array<float, 4> sin_approx(std::array<float, 4> angles) {
  std::array<float, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    float r = angles[i] - kTwoPi * std::round(angles[i] / kTwoPi);
    if (std::fabs(r) > kHalfPi) r = (r < 0.0f ? -kPi : kPi) - r;
    const float r2 = r * r;
    out[i] = r * (1.0f + r2 * (kSinS1 + r2 * (kSinS2 + r2 * (kSinS3 + r2 * (kSinS4 + r2 * kSinS5)))));
  }
  return out;
}

Quat blend_rotation(Quat q0, Quat q1, float a) {
  q0 = normalize_or_identity(q0);
  q1 = normalize_or_identity(q1);
  const float dot = quat_dot(q0, q1);
  if (dot < 0.0f) q1 = quat_scaled(q1, -1.0f);
  const float d = std::fabs(dot);
  const float keep = 1.0f - a;
  if (d > kNlerpThreshold) return normalize_or_identity(quat_sum(quat_scaled(q0, keep), quat_scaled(q1, a)));
  const float theta = acos_approx(d);
  const std::array<float, 4> s = sin_approx({keep * theta, a * theta, theta, 0.0f});
  const Quat sum = quat_sum(quat_scaled(q0, s[0]), quat_scaled(q1, s[1]));
  return {sum.x / s[2], sum.y / s[2], sum.z / s[2], sum.w / s[2]};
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
