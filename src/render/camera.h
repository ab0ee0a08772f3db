#pragma once
// The view every scene and mesh pass is drawn from, and its matrix.

#include <array>
#include <cstdint>

namespace qv7::render {

// Rotator angles take 65536 units to a full turn. Roll is carried along (the
// sky camera copies it) but never turns the image.
struct Camera {
  float x = 0;
  float y = 0;
  float z = 0;
  int32_t pitch = 0;
  int32_t yaw = 0;
  int32_t roll = 0;
  float fov = 90.0f;  // horizontal, degrees
};

// 4x4, column by column: the layout the shaders' uniform block reads.
using ViewProj = std::array<float, 16>;

// Near and far planes of every scene projection, in world units.
inline constexpr float kNearPlane = 4.0f;
inline constexpr float kFarPlane = 65536.0f;

// Left-handed view (x right, y up, z along the line of sight) and a
// projection with depth 0 at the near plane and 1 at the far plane. `fov` is
// the horizontal field, so every aspect shows the same horizontal extent.
ViewProj view_projection(const Camera& camera, float aspect);

}  // namespace qv7::render
