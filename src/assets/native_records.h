#pragma once
// The small records that native data of every kind is built from (vectors,
// colours, boxes, planes) and the readers of them and of arrays of them.

#include <cstdint>
#include <vector>

#include "package/package_error.h"
#include "core/vec3.h"
#include "package/reader.h"

namespace qv7::assets {

using package::PResult;
using package::Reader;

using core::Vec3;

struct Vec4 {
  float x = 0, y = 0, z = 0, w = 0;
  bool operator==(const Vec4&) const = default;
};

// Declared blue first, but stored red, green, blue, alpha on disk: always go
// through the named fields, never through the memory layout.
struct Color {
  std::uint8_t b = 0, g = 0, r = 0, a = 0;
  bool operator==(const Color&) const = default;
};

struct BoundingBox {
  Vec3 min;
  Vec3 max;
  bool is_valid = false;
  bool operator==(const BoundingBox&) const = default;
};

struct Plane {
  float x = 0, y = 0, z = 0, w = 0;
  bool operator==(const Plane&) const = default;
};

// A 24-byte record of two vectors; static meshes and terrain share it.
struct StaticMeshVertex {
  Vec3 position;
  Vec3 normal;
  bool operator==(const StaticMeshVertex&) const = default;
};

// Where a large embedded byte run lies in the package file; the bytes are
// not copied out of the file.
struct FileRange {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  bool operator==(const FileRange&) const = default;
};

// The file range of bytes just read from `reader` (they end at its position).
FileRange file_range_behind(const Reader& reader, std::size_t length);

PResult<Vec3> read_vec3(Reader& reader);
PResult<Vec4> read_vec4(Reader& reader);
PResult<Color> read_color(Reader& reader);
PResult<BoundingBox> read_bounding_box(Reader& reader);
PResult<Plane> read_plane(Reader& reader);
PResult<StaticMeshVertex> read_vec3_pair(Reader& reader);

PResult<std::vector<Vec3>> read_vec3_array(Reader& reader);
// Also the whole native data of a palette.
PResult<std::vector<Color>> read_color_array(Reader& reader);
PResult<std::vector<std::uint32_t>> read_u32_array(Reader& reader);
PResult<std::vector<StaticMeshVertex>> read_vec3_pair_array(Reader& reader);

}  // namespace qv7::assets
