#pragma once
// The native data of "StaticMesh" exports (sections, vertices, UV streams,
// index buffers, collision data and the source triangles) and of
// "StaticMeshInstance" exports (baked per-vertex colours and light lists).

#include <array>
#include <cstdint>
#include <vector>

#include "assets/mesh_arrays.h"
#include "assets/native_records.h"

namespace qv7::assets {

// A source triangle carries at most this many UV channels.
inline constexpr std::int32_t kMaxRawTriangleUvChannels = 8;

// Draws 3 * triangle_count entries of `indices` from `first_index` on.
struct StaticMeshSection {
  std::uint32_t aux0 = 0;
  std::uint16_t first_index = 0;
  std::uint16_t aux1 = 0;
  std::uint16_t aux2 = 0;
  std::uint16_t aux3 = 0;
  std::uint16_t triangle_count = 0;
  bool operator==(const StaticMeshSection&) const = default;
};

struct UvStream {
  std::vector<UvPair> uvs;  // one per vertex
  std::array<std::uint32_t, 2> aux{};
  bool operator==(const UvStream&) const = default;
};

struct CollisionTriangle {
  std::uint16_t vertex_a = 0;
  std::uint16_t vertex_b = 0;
  std::uint16_t vertex_c = 0;
  std::uint8_t aux = 0;
  bool operator==(const CollisionTriangle&) const = default;
};

// One UV channel of a source triangle: the coordinates of corners 0, 1, 2.
using TriangleUvs = std::array<UvPair, 3>;

struct RawTriangle {
  std::array<Vec3, 3> corners;
  std::vector<TriangleUvs> uv_channels;  // at most kMaxRawTriangleUvChannels
  std::array<Color, 3> corner_colors;
  std::array<std::uint32_t, 2> aux{};
  bool operator==(const RawTriangle&) const = default;
};

struct StaticMeshData {
  BoundingBox bounding_box;
  Vec4 bounding_sphere;
  std::vector<StaticMeshSection> sections;  // one per material slot
  BoundingBox mesh_box;
  std::vector<StaticMeshVertex> vertices;
  std::vector<Color> colors;
  std::vector<Color> alt_colors;
  std::vector<UvStream> uv_streams;  // only the first is drawn
  std::vector<std::uint16_t> indices;  // three per triangle, into `vertices`
  std::vector<std::uint16_t> alt_indices;
  std::int32_t collision_model = 0;  // object reference of a "Model" export
  std::vector<CollisionTriangle> collision_triangles;
  ByteBlocks raw_blocks{kStaticMeshRawBlockSize, {}};
  Vec3 aux_vector;
  std::vector<RawTriangle> raw_triangles;
  std::uint32_t aux_word = 0;
  std::int32_t physics_props = 0;  // object reference of a "KMeshProps" export
  std::uint32_t tail_word = 0;
  bool operator==(const StaticMeshData&) const = default;
};

struct InstanceLight {
  std::int32_t light = 0;  // object reference of the light actor
  std::vector<std::uint8_t> bytes;
  std::uint32_t aux = 0;
  bool operator==(const InstanceLight&) const = default;
};

struct StaticMeshInstanceData {
  std::vector<Color> colors;  // one per vertex of the instance's mesh
  std::uint32_t aux_word = 0;
  std::vector<InstanceLight> lights;
  bool operator==(const StaticMeshInstanceData&) const = default;
};

PResult<std::vector<StaticMeshSection>> read_static_mesh_sections(Reader& reader);
PResult<std::vector<UvStream>> read_uv_streams(Reader& reader);
PResult<std::vector<CollisionTriangle>> read_collision_triangles(Reader& reader);
// Fails with "bad uv channel count {}" before reading any channel when the
// count is negative or above kMaxRawTriangleUvChannels.
PResult<RawTriangle> read_raw_triangle(Reader& reader);
PResult<std::vector<InstanceLight>> read_instance_lights(Reader& reader);

// Each `reader` stands just after the export's tagged property list.
PResult<StaticMeshData> decode_static_mesh(Reader& reader);
PResult<StaticMeshInstanceData> decode_static_mesh_instance(Reader& reader);

}  // namespace qv7::assets
