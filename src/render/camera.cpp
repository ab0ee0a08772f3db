/*
 * Turns a camera record and an aspect ratio into one matrix from world space to clip space. Pitch
 * and yaw give the line of sight, two cross products complete the axes around it, and the
 * projection is multiplied onto that view. The camera's roll is not read.
 */
#include "render/camera.h"

#include <cmath>

namespace qv7::render {
namespace {

// Single-precision turn and degree factors, so every run rounds alike.
constexpr float kDegreesToRadians = 0.017453292f;

using Rows = std::array<std::array<float, 4>, 4>;

float dot3(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

std::array<float, 3> cross(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

std::array<float, 3> normalize(const std::array<float, 3>& v) {
  const float length = std::sqrt(dot3(v, v));
  return {v[0] / length, v[1] / length, v[2] / length};
}

}  // namespace

ViewProj view_projection(const Camera& camera, float aspect) {
  const float p = static_cast<float>(camera.pitch) * kTwoPi * kRotatorUnit;
  const float y = static_cast<float>(camera.yaw) * kTwoPi * kRotatorUnit;
  const std::array<float, 3> forward = {std::cos(p) * std::cos(y), std::cos(p) * std::sin(y),
                                        std::sin(p)};
  // World z is up, so right stays level at any pitch. Yaw 0 and pitch 0 give forward (1, 0, 0),
  // right (0, 1, 0) and up (0, 0, 1); swapping the operands would mirror the image.
  const std::array<float, 3> right = normalize(cross({0.0f, 0.0f, 1.0f}, forward));
  const std::array<float, 3> up = cross(forward, right);
  const std::array<float, 3> eye = {camera.x, camera.y, camera.z};

  const Rows view = {{{right[0], right[1], right[2], -dot3(right, eye)},
                      {up[0], up[1], up[2], -dot3(up, eye)},
                      {forward[0], forward[1], forward[2], -dot3(forward, eye)},
                      {0.0f, 0.0f, 0.0f, 1.0f}}};

  // A fov of 90 at aspect 4/3 gives tan 1, then 0.75, so fov_y is about 73.7 degrees, h 1.333 and
  // w 1.
  const float fov_y =
      2.0f * std::atan(std::tan(camera.fov * kDegreesToRadians * 0.5f) / aspect);
  const float h = std::cos(fov_y / 2.0f) / std::sin(fov_y / 2.0f);
  const float w = h / aspect;
  const float r = kFarPlane / (kFarPlane - kNearPlane);
  const Rows projection = {{{w, 0.0f, 0.0f, 0.0f},
                            {0.0f, h, 0.0f, 0.0f},
                            {0.0f, 0.0f, r, -r * kNearPlane},
                            {0.0f, 0.0f, 1.0f, 0.0f}}};

  ViewProj out{};
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += projection[row][k] * view[k][column];
      // Rows are summed but stored by column, so the translation column lands in elements 12 to
      // 15.
      out[column * 4 + row] = sum;
    }
  }
  return out;
}

}  // namespace qv7::render
