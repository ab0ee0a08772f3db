#pragma once
// 4x4 single-precision matrices as four groups of four floats (the
// renderer's column-major order; nothing here depends on the order, since
// inverting the transpose gives the transposed inverse), and the rotation
// of a rotator as three axis rows.

#include <array>
#include <bit>
#include <cstdint>

#include "core/vec3.h"

namespace qv7::core {

using Mat4 = std::array<std::array<float, 4>, 4>;
// Three rows of three: the X, Y and Z axes of a rotation.
using Mat3 = std::array<std::array<float, 3>, 3>;

// Radians per rotator unit (65536 units to a turn): the f32 nearest to
// 2*pi/65536, fixed by its bits so every build rounds alike.
inline constexpr float kRadiansPerRotatorUnit = std::bit_cast<float>(std::uint32_t{0x38C90FDB});

inline constexpr Mat4 kMat4Identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// The inverse by cofactors: adjugate times one reciprocal of the
// determinant. A singular matrix is not detected: its inverse is made of
// infinite or NaN elements, as the arithmetic gives them.
Mat4 mat4_inverse(const Mat4& m);

// The product a·b of two matrices of four columns (a point p goes to
// a·(b·p)). Each element sums its four terms in order, starting from 0.
Mat4 mat4_multiply(const Mat4& a, const Mat4& b);

// m·(p, 1), the first three elements: column 0 times p.x, plus column 1
// times p.y, plus column 2 times p.z, plus column 3, summed in that order.
Vec3 mat4_transform_point(const Mat4& m, Vec3 p);

// The axes of a rotator, row by row, with sp, cp the sine and cosine of the
// pitch, sy, cy of the yaw and sr, cr of the roll (each angle in f32):
//   X = (cp*cy, cp*sy, sp)
//   Y = (sr*sp*cy - sy*cr, sr*sp*sy + cy*cr, -sr*cp)
//   Z = (-(cr*sp*cy + sy*sr), cy*sr - cr*sp*sy, cp*cr)
// A point p of the rotated frame lies at p.x*X + p.y*Y + p.z*Z.
Mat3 rotator_to_matrix3(std::int32_t pitch, std::int32_t yaw, std::int32_t roll);

}  // namespace qv7::core
