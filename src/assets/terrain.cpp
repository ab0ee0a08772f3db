/*
 * Decodes the two kinds of terrain export, the vertex grid with its lists and the sector with its
 * box and lights. Each decoder reads one Reader in stored order and stops at the first failed
 * read, so the order of calls must match the file.
 */
#include "assets/terrain.h"

#include "assets/mesh_arrays.h"
#include "package/native_array.h"

namespace qv7::assets {
namespace {

// Unlike the InstanceLight record of static meshes, this one has no word after its bytes, so the
// two readers can't stand in for each other.
PResult<SectorLight> read_sector_light(Reader& reader) {
  SectorLight light;
  QV7_TRY(light.light, reader.read_compact_index());
  QV7_TRY(light.bytes, read_u8_array(reader));
  return light;
}

}  // namespace

// Reads exactly twelve floats with no count in front.
PResult<Float12> read_float12(Reader& reader) {
  return package::read_fixed<12>(reader, &Reader::read_f32);
}

PResult<std::vector<SectorLight>> read_sector_lights(Reader& reader) {
  return read_native_array(reader, read_sector_light);
}

PResult<TerrainInfoData> decode_terrain_info(Reader& reader) {
  TerrainInfoData info;
  QV7_TRY(info.refs, package::read_compact_list(reader));
  QV7_TRY(info.vertices, read_vec3_array(reader));
  QV7_TRY(info.word_a, reader.read_u32());
  QV7_TRY(info.word_b, reader.read_u32());
  QV7_TRY(info.vec3_pairs, read_vec3_pair_array(reader));
  QV7_TRY(info.float12_a, read_float12(reader));
  QV7_TRY(info.float12_b, read_float12(reader));
  // The grid size comes after the vertices, so the vertex list is sized by its own count and may
  // disagree with width times height.
  QV7_TRY(info.grid_width, reader.read_u32());
  QV7_TRY(info.grid_height, reader.read_u32());
  QV7_TRY(info.colors, read_color_array(reader));
  return info;
}

PResult<TerrainSectorData> decode_terrain_sector(Reader& reader) {
  TerrainSectorData sector;
  QV7_TRY(sector.index_a, reader.read_compact_index());
  QV7_TRY(sector.word_a, reader.read_u32());
  QV7_TRY(sector.word_b, reader.read_u32());
  QV7_TRY(sector.word_c, reader.read_u32());
  QV7_TRY(sector.word_d, reader.read_u32());
  QV7_TRY(sector.bounding_box, read_bounding_box(reader));
  QV7_TRY(sector.lights, read_sector_lights(reader));
  return sector;
}

}  // namespace qv7::assets
