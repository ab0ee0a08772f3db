#pragma once
// Vec3: three single-precision floats, x, y, z. Shared by the asset
// records, the world, collision, animation and the renderer; its text forms
// are in core/vec3_text.h.
//
// The arithmetic below works component by component in float, left to
// right, so that results are the same wherever it is used (the build keeps
// the compiler from fusing multiplies and adds).

#include <cmath>

namespace qv7::core {

struct Vec3 {
  float x = 0;
  float y = 0;
  float z = 0;

  bool operator==(const Vec3&) const = default;
};

constexpr Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
constexpr Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }

// The names carry a prefix so that they cannot meet a file's own local
// dot or cross through argument-dependent lookup.
constexpr float vec_dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3 vec_cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float vec_length(Vec3 a) { return std::sqrt(vec_dot(a, a)); }
inline bool vec_is_finite(Vec3 a) {
  return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}

}  // namespace qv7::core
