#pragma once
// The view every scene and mesh pass is drawn from, and its matrix.

#include <array>
#include <cstdint>

#include "core/camera.h"

namespace qv7::render {

// The engine's one camera record. Roll is carried along (the sky camera
// copies it) but never turns the image.
using Camera = core::Camera;

// 4x4, column by column: the layout the shaders' uniform block reads.
using ViewProj = std::array<float, 16>;

// Near and far planes of every scene projection, in world units.
inline constexpr float kNearPlane = 4.0f;
inline constexpr float kFarPlane = 65536.0f;

// A rotator unit is 1/65536 of a turn; angles are taken to radians as
// units * kTwoPi * kRotatorUnit, in that order, so every pass rounds alike.
inline constexpr float kTwoPi = 6.2831855f;
inline constexpr float kRotatorUnit = 1.0f / 65536.0f;

// Left-handed view (x right, y up, z along the line of sight) and a
// projection with depth 0 at the near plane and 1 at the far plane. `fov` is
// the horizontal field, so every aspect shows the same horizontal extent.
ViewProj view_projection(const Camera& camera, float aspect);

}  // namespace qv7::render
