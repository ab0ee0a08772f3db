#pragma once
// The native data of "TerrainInfo" (the terrain's vertex grid and further
// lists) and "TerrainSector" (a box and per-light byte lists) exports.

#include <array>
#include <cstdint>
#include <vector>

#include "assets/native_records.h"

namespace qv7::assets {

using Float12 = std::array<float, 12>;

struct TerrainInfoData {
  std::vector<std::int32_t> refs;
  // Row after row: vertex (x, y) is entry y * grid_width + x. The sizes are
  // not checked against the list here; users check each index.
  std::vector<Vec3> vertices;
  std::uint32_t word_a = 0;
  std::uint32_t word_b = 0;
  std::vector<StaticMeshVertex> vec3_pairs;
  Float12 float12_a{};
  Float12 float12_b{};
  std::uint32_t grid_width = 0;
  std::uint32_t grid_height = 0;
  std::vector<Color> colors;
  bool operator==(const TerrainInfoData&) const = default;
};

struct SectorLight {
  std::int32_t light = 0;  // object reference of a light
  std::vector<std::uint8_t> bytes;
  bool operator==(const SectorLight&) const = default;
};

struct TerrainSectorData {
  std::int32_t index_a = 0;
  std::uint32_t word_a = 0;
  std::uint32_t word_b = 0;
  std::uint32_t word_c = 0;
  std::uint32_t word_d = 0;
  BoundingBox bounding_box;
  std::vector<SectorLight> lights;
  bool operator==(const TerrainSectorData&) const = default;
};

PResult<Float12> read_float12(Reader& reader);
PResult<std::vector<SectorLight>> read_sector_lights(Reader& reader);

// Each `reader` stands just after the export's tagged property list.
PResult<TerrainInfoData> decode_terrain_info(Reader& reader);
PResult<TerrainSectorData> decode_terrain_sector(Reader& reader);

}  // namespace qv7::assets
