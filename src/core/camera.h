#pragma once
// The view a frame is drawn from: the world hands the player's view to the
// drivers, the renderer draws from it.

#include <cstdint>

namespace qv7::core {

// Rotator angles take 65536 units to a full turn.
struct Camera {
  float x = 0;
  float y = 0;
  float z = 0;
  std::int32_t pitch = 0;
  std::int32_t yaw = 0;
  std::int32_t roll = 0;
  float fov = 90.0f;  // horizontal, degrees

  bool operator==(const Camera&) const = default;
};

}  // namespace qv7::core
