#pragma once
// Vec3: three single-precision floats, x, y, z. Shared by the asset
// records, the world, collision, animation and the renderer; its text forms
// are in core/vec3_text.h.

namespace qv7::core {

struct Vec3 {
  float x = 0;
  float y = 0;
  float z = 0;

  bool operator==(const Vec3&) const = default;
};

}  // namespace qv7::core
