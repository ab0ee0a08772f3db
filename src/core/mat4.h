#pragma once
// 4x4 single-precision matrices as four groups of four floats (the
// renderer's column-major order; nothing here depends on the order, since
// inverting the transpose gives the transposed inverse).

#include <array>

namespace qv7::core {

using Mat4 = std::array<std::array<float, 4>, 4>;

inline constexpr Mat4 kMat4Identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// The inverse by cofactors: adjugate times one reciprocal of the
// determinant. A singular matrix is not detected: its inverse is made of
// infinite or NaN elements, as the arithmetic gives them.
Mat4 mat4_inverse(const Mat4& m);

}  // namespace qv7::core
