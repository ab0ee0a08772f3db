#pragma once
// The native data of a "Model" export: a BSP tree with its surfaces, zones,
// render sections, lightmaps and lightmap pages. Levels and brush actors both
// carry one. Indices stored in the model are not checked here: every reader
// checks an index before using it and treats a bad one as absent.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "assets/mesh_arrays.h"
#include "assets/native_records.h"

namespace qv7::assets {

inline constexpr std::uint32_t kMaxBspZones = 64;

// Bits of a surface's `flags` that readers test; for drawing, the surface
// flags are OR-ed with the section's `poly_flags`.
inline constexpr std::uint32_t kPolyFlagInvisible = 0x1;
inline constexpr std::uint32_t kPolyFlagNotSolid = 0x8;
inline constexpr std::uint32_t kPolyFlagNotDrawn = 0x80;
inline constexpr std::uint32_t kPolyFlagNoLightmap = 0x400000;
inline constexpr std::uint32_t kPolyFlagNeitherSolidNorDrawn = 0x4000000;
// A node polygon with any of these is not drawn; a surface with any of the
// second set is passed through by collision.
inline constexpr std::uint32_t kPolyFlagsHidden =
    kPolyFlagInvisible | kPolyFlagNotDrawn | kPolyFlagNeitherSolidNorDrawn;
inline constexpr std::uint32_t kPolyFlagsNotSolid = kPolyFlagNotSolid | kPolyFlagNeitherSolidNorDrawn;

struct BspNode {
  Plane plane;  // a point p is in front when dot(p, normal) - w >= 0
  std::uint64_t mask_a = 0;
  std::uint8_t byte_a = 0;
  std::int32_t index_a = 0;
  std::int32_t surface = 0;  // none when negative or past the surface list
  std::int32_t back = 0;     // child node; none when negative
  std::int32_t front = 0;    // child node; none when negative
  std::int32_t index_b = 0;
  std::int32_t index_c = 0;
  std::int32_t index_d = 0;
  Vec4 vec4_a;
  std::array<float, 4> floats_a{};
  std::uint8_t zone0 = 0;
  std::uint8_t zone1 = 0;  // the node's zone when not 0, else zone0
  std::uint8_t vertex_count = 0;
  std::uint32_t word_a = 0;
  std::uint32_t word_b = 0;
  std::int32_t section = 0;  // render section; none when negative
  std::int32_t first_vertex = 0;  // into the section's vertex list
  std::uint32_t word_c = 0;
  bool operator==(const BspNode&) const = default;
};

struct BspSurface {
  std::int32_t index_a = 0;
  std::uint32_t flags = 0;
  std::int32_t index_b = 0;
  std::int32_t normal = 0;  // into BspModel::vectors
  std::int32_t index_c = 0;
  std::int32_t index_d = 0;
  std::int32_t index_e = 0;
  std::int32_t index_f = 0;
  Plane plane;
  float scale = 0;
  bool operator==(const BspSurface&) const = default;
};

struct BspVert {
  std::int32_t index_a = 0;
  std::int32_t index_b = 0;
  bool operator==(const BspVert&) const = default;
};

struct BspZone {
  std::int32_t actor = 0;  // object reference of the zone's info actor
  std::uint64_t mask_a = 0;
  std::uint64_t mask_b = 0;
  float float_a = 0;
  bool operator==(const BspZone&) const = default;
};

struct BspLeaf {
  std::int32_t index_a = 0;
  std::int32_t index_b = 0;
  std::int32_t index_c = 0;
  std::uint64_t mask_a = 0;
  bool operator==(const BspLeaf&) const = default;
};

struct BspSectionVertex {
  Vec3 position;
  UvPair uv;
  UvPair light_uv;
  Vec3 floats_a;  // the vertex normal, for readers that want one

  const Vec3& normal() const { return floats_a; }
  bool operator==(const BspSectionVertex&) const = default;
};

struct BspSection {
  std::vector<BspSectionVertex> vertices;
  std::uint32_t word_a = 0;
  std::int32_t material = 0;  // object reference
  std::uint32_t word_b = 0;
  std::uint32_t poly_flags = 0;  // OR-ed with the node's surface flags
  std::int32_t page = 0;  // into BspModel::pages; none when negative
  bool operator==(const BspSection&) const = default;
};

// A pair of u32 as stored: (x, y), or (width, height).
struct U32Pair {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  bool operator==(const U32Pair&) const = default;
};

struct I32Pair {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const I32Pair&) const = default;
};

// One light's shadow mask over a lightmap. Its sizes and positions are stored
// as u32 but count as signed; `word_a` holds the bytes per row of `bits`.
struct LightmapBitmap {
  std::int32_t light = 0;  // object reference of the light actor
  std::vector<std::uint8_t> bits;
  U32Pair size;
  std::uint32_t word_a = 0;
  U32Pair min;
  U32Pair max;

  std::int32_t stride() const { return static_cast<std::int32_t>(word_a); }
  // Whether texel (x, y) of the lightmap has its bit set. Row-major, least
  // significant bit first: texel (dx, dy) of the covered rectangle is bit
  // dx % 8 of byte dy * stride + dx / 8. Texels outside the rectangle or
  // whose byte lies past the end of `bits` are not reached.
  bool reaches(std::int32_t x, std::int32_t y) const;
  bool operator==(const LightmapBitmap&) const = default;
};

struct ModelLightmap {
  std::uint8_t flags = 0;
  std::int32_t surface = 0;  // into BspModel::surfaces
  std::int32_t index_a = 0;
  I32Pair offset;  // page texel of the lightmap's texel (0, 0)
  I32Pair size;    // width and height in texels
  std::array<float, 16> matrix{};  // in file order
  // Texel (i, j) has its centre at base + axis_x * (i + 0.5) + axis_y * (j + 0.5).
  Vec3 base;
  Vec3 axis_x;
  Vec3 axis_y;
  std::vector<LightmapBitmap> bitmaps;  // one per light that reaches it
  std::uint8_t byte_a = 0;
  std::uint32_t word_a = 0;
  bool operator==(const ModelLightmap&) const = default;
};

struct LightmapPageTrailer {
  std::uint8_t byte_a = 0;
  float float_a = 0;
  float float_b = 0;
  std::int32_t int_a = 0;
  bool operator==(const LightmapPageTrailer&) const = default;
};

struct LightmapPage {
  std::uint8_t lead = 0;
  std::vector<std::int32_t> lightmaps;  // into BspModel::lightmaps
  std::uint64_t mask_a = 0;
  std::uint32_t word_a = 0;
  // Lengths of the page's two stored byte blocks; the bytes stay in the file.
  std::array<std::uint64_t, 2> data{};
  LightmapPageTrailer trailer;
  bool operator==(const LightmapPage&) const = default;
};

struct BspModel {
  BoundingBox bounding_box;
  Vec4 bounding_sphere;
  std::vector<Vec3> vectors;  // surface normals index this list
  std::vector<Vec3> points;
  std::vector<BspNode> nodes;  // node 0 is the root
  std::vector<BspSurface> surfaces;
  std::vector<BspVert> verts;
  std::uint32_t word_a = 0;
  std::vector<BspZone> zones;  // at most kMaxBspZones
  std::int32_t polys = 0;  // object reference of the "Polys" export
  std::vector<BoundingBox> bounds;
  std::vector<std::uint32_t> word_list;
  std::vector<BspLeaf> leaves;
  std::vector<std::int32_t> lights;  // object references
  std::uint32_t word_b = 0;
  std::uint32_t word_c = 0;
  std::vector<BspSection> sections;
  std::vector<ModelLightmap> lightmaps;
  std::vector<LightmapPage> pages;
  bool operator==(const BspModel&) const = default;
};

PResult<BspNode> read_bsp_node(Reader& reader);
PResult<BspSurface> read_bsp_surface(Reader& reader);
PResult<std::vector<BspNode>> read_bsp_nodes(Reader& reader);
PResult<std::vector<BspSurface>> read_bsp_surfaces(Reader& reader);
PResult<std::vector<BspVert>> read_bsp_verts(Reader& reader);
// A u32 count (at most kMaxBspZones, else "bad zone count {}") and the zones.
PResult<std::vector<BspZone>> read_bsp_zones(Reader& reader);
PResult<std::vector<BspLeaf>> read_bsp_leaves(Reader& reader);
PResult<std::vector<BspSection>> read_bsp_sections(Reader& reader);
PResult<std::vector<ModelLightmap>> read_model_lightmaps(Reader& reader);
PResult<std::vector<LightmapPage>> read_lightmap_pages(Reader& reader);

// `reader` stands just after the export's tagged property list. Bytes after
// the last page are not read.
PResult<BspModel> decode_model(Reader& reader);

}  // namespace qv7::assets
