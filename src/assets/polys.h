#pragma once
// The native data of a "Polys" export: a brush's convex polygons.

#include <cstdint>
#include <vector>

#include "assets/native_records.h"

namespace qv7::assets {

inline constexpr std::uint32_t kMaxPolyCount = 0x100000;
inline constexpr std::uint32_t kMaxPolyVertices = 64;

struct Poly {
  Vec3 vec3_a;
  Vec3 normal;
  Vec3 vec3_b;
  Vec3 vec3_c;
  std::vector<Vec3> vertices;  // the corners in order
  std::uint32_t poly_flags = 0;
  std::int32_t index_a = 0;
  std::int32_t index_b = 0;
  std::int64_t index_c = 0;  // widened with its sign
  std::int32_t index_d = 0;
  std::int32_t index_e = 0;
  float float_a = 0;
  bool operator==(const Poly&) const = default;
};

// `reader` stands just after the export's tagged property list.
PResult<std::vector<Poly>> decode_polys(Reader& reader);

}  // namespace qv7::assets
