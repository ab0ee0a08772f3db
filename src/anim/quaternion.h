#pragma once
// Rotations as quaternions (x, y, z, w) and the one rule by which two of
// them are blended, used for keys, whole-body blends, layers and bone
// rotation overrides alike. All arithmetic is in f32; the blend's
// trigonometry is the fixed polynomial approximations below, not the
// library's functions, so that a pose is the same on every build.

#include <array>

#include "core/mat4.h"
#include "core/vec3.h"

namespace qv7::anim {

struct Quat {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;
  bool operator==(const Quat&) const = default;
};

inline constexpr Quat kIdentityQuat{};

// x·x + y·y + z·z + w·w of the two, summed in that order.
float quat_dot(Quat a, Quat b);

// q divided by its length. Package data may hold a zero quaternion (or
// one with NaN or infinite parts), which would turn every matrix built
// from it into NaN: a length of 0 or one that is not finite gives the
// identity instead.
Quat normalize_or_identity(Quat q);

// The arc cosine of x in [0, 1]: sqrt(max(1 - x, 0)) times a polynomial
// of degree 7 in x (absolute error about 2e-8 in exact arithmetic).
float acos_approx(float x);

// The sines of the first three angles, evaluated together: each angle is
// reduced into [-pi, pi] by whole turns, reflected into [-pi/2, pi/2] and
// put through an odd polynomial of degree 11. The fourth lane is unused.
std::array<float, 4> sin_approx(std::array<float, 4> angles);

// Above this |dot| two rotations count as nearly equal and are blended
// linearly (the f32 nearest to 0.9999999).
inline constexpr float kNlerpThreshold = 0.9999999f;

// The blend of q0 (weight 1 - a) toward q1 (weight a): both normalised,
// q1 negated when their dot product is below 0 (the shorter arc), then the
// normalised linear blend when |dot| > kNlerpThreshold, else the spherical
// blend (q0·sin((1-a)θ) + q1·sin(aθ)) / sin θ with θ = acos(|dot|), which is
// not normalised again.
Quat blend_rotation(Quat q0, Quat q1, float a);

// The rotation matrix of q (its length is used as it is) with translation
// t in the fourth column: column 0 = (1-2y²-2z², 2xy+2zw, 2xz-2yw, 0),
// column 1 = (2xy-2zw, 1-2x²-2z², 2yz+2xw, 0), column 2 = (2xz+2yw,
// 2yz-2xw, 1-2x²-2y², 0), column 3 = (t, 1).
core::Mat4 quat_to_matrix(Quat q, core::Vec3 t);

// The unit quaternion of a rotation given as its three axes (rows X, Y, Z
// as core::rotator_to_matrix3 gives them), such that quat_to_matrix gives
// the axes back as its first three columns. Its sign is left open.
Quat axes_to_quat(const core::Mat3& axes);

}  // namespace qv7::anim
