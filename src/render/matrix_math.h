#pragma once
// The product of two column-major 4x4 matrices, as the scene and the live
// meshes place geometry with it.

#include "core/mat4.h"

namespace qv7::render {

// a x b: a point p goes to a x (b x p). Each element sums its four terms in
// order, starting from 0.
inline core::Mat4 mat4_product(const core::Mat4& a, const core::Mat4& b) {
  core::Mat4 out{};
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[k][r] * b[c][k];
      out[c][r] = sum;
    }
  }
  return out;
}

}  // namespace qv7::render
