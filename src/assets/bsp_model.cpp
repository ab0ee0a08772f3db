/*
 * Reads the body of a Model export into a BspModel, and looks up single shadow bits in the
 * lightmap bitmaps it holds. decode_model drives the work: it moves one Reader forward through the
 * record and hands each list to a reader for its element type, some of which read nested lists of
 * their own. The fields carry no tags or offsets, so the order of the QV7_TRY lines is the file
 * layout, and moving one shifts every value after it. A failed read ends the decoding and its
 * error goes up to the caller in place of a model. LightmapBitmap::reaches works later, on the
 * stored data alone.
 */
#include "assets/bsp_model.h"

#include <fmt/format.h>

#include "package/native_array.h"

namespace qv7::assets {
namespace {

constexpr std::int32_t kBitsPerByte = 8;

PResult<BspVert> read_bsp_vert(Reader& reader) {
  BspVert v;
  QV7_TRY(v.index_a, reader.read_compact_index());
  QV7_TRY(v.index_b, reader.read_compact_index());
  return v;
}

PResult<BspZone> read_bsp_zone(Reader& reader) {
  BspZone zone;
  QV7_TRY(zone.actor, reader.read_compact_index());
  QV7_TRY(zone.mask_a, reader.read_u64());
  QV7_TRY(zone.mask_b, reader.read_u64());
  QV7_TRY(zone.float_a, reader.read_f32());
  return zone;
}

PResult<BspLeaf> read_bsp_leaf(Reader& reader) {
  BspLeaf leaf;
  QV7_TRY(leaf.index_a, reader.read_compact_index());
  QV7_TRY(leaf.index_b, reader.read_compact_index());
  QV7_TRY(leaf.index_c, reader.read_compact_index());
  QV7_TRY(leaf.mask_a, reader.read_u64());
  return leaf;
}

PResult<BspSectionVertex> read_section_vertex(Reader& reader) {
  BspSectionVertex v;
  QV7_TRY(v.position, read_vec3(reader));
  QV7_TRY(v.uv, read_uv_pair(reader));
  QV7_TRY(v.light_uv, read_uv_pair(reader));
  QV7_TRY(v.floats_a, read_vec3(reader));
  return v;
}

PResult<BspSection> read_bsp_section(Reader& reader) {
  BspSection s;
  // The vertices come before the section's other fields. BspNode::first_vertex counts into this
  // list, so its order must be kept.
  QV7_TRY(s.vertices, read_native_array(reader, read_section_vertex));
  QV7_TRY(s.word_a, reader.read_u32());
  QV7_TRY(s.material, reader.read_compact_index());
  QV7_TRY(s.word_b, reader.read_u32());
  QV7_TRY(s.poly_flags, reader.read_u32());
  QV7_TRY(s.page, reader.read_i32());
  return s;
}

PResult<U32Pair> read_u32_pair(Reader& reader) {
  U32Pair p;
  QV7_TRY(p.x, reader.read_u32());
  QV7_TRY(p.y, reader.read_u32());
  return p;
}

// Both halves are compact indices here, while read_u32_pair takes plain 32-bit words. The two
// readers consume different encodings and cannot stand in for each other.
PResult<I32Pair> read_compact_pair(Reader& reader) {
  I32Pair p;
  QV7_TRY(p.x, reader.read_compact_index());
  QV7_TRY(p.y, reader.read_compact_index());
  return p;
}

PResult<LightmapBitmap> read_lightmap_bitmap(Reader& reader) {
  LightmapBitmap b;
  QV7_TRY(b.light, reader.read_compact_index());
  // The length of `bits` is not compared with the size or stride read below. reaches makes that
  // check at each lookup instead.
  QV7_TRY(b.bits, read_u8_array(reader));
  QV7_TRY(b.size, read_u32_pair(reader));
  QV7_TRY(b.word_a, reader.read_u32());
  QV7_TRY(b.min, read_u32_pair(reader));
  QV7_TRY(b.max, read_u32_pair(reader));
  return b;
}

PResult<ModelLightmap> read_model_lightmap(Reader& reader) {
  ModelLightmap lm;
  QV7_TRY(lm.flags, reader.read_u8());
  QV7_TRY(lm.surface, reader.read_compact_index());
  QV7_TRY(lm.index_a, reader.read_compact_index());
  QV7_TRY(lm.offset, read_compact_pair(reader));
  QV7_TRY(lm.size, read_compact_pair(reader));
  // Fills the array in place, one float per element, so the sixteen elements of `matrix` are part
  // of the layout.
  QV7_TRY_VOID(package::read_each(reader, lm.matrix, &Reader::read_f32));
  QV7_TRY(lm.base, read_vec3(reader));
  QV7_TRY(lm.axis_x, read_vec3(reader));
  QV7_TRY(lm.axis_y, read_vec3(reader));
  QV7_TRY(lm.bitmaps, read_native_array(reader, read_lightmap_bitmap));
  QV7_TRY(lm.byte_a, reader.read_u8());
  QV7_TRY(lm.word_a, reader.read_u32());
  return lm;
}

PResult<LightmapPage> read_lightmap_page(Reader& reader) {
  LightmapPage page;
  QV7_TRY(page.lead, reader.read_u8());
  // These indices are plain i32 values, unlike the compact ones in read_model_lightmap.
  QV7_TRY(page.lightmaps, read_native_array(reader, [](Reader& r) { return r.read_i32(); }));
  QV7_TRY(page.mask_a, reader.read_u64());
  QV7_TRY(page.word_a, reader.read_u32());
  // The page's pixels are rebuilt from the bitmaps; only their sizes are kept.
  for (std::uint64_t& size : page.data) {
    // Reading the array is also what moves the reader past the block. Without it the second block,
    // or the trailer, would be read from pixel bytes.
    QV7_TRY(package::Bytes bytes, reader.read_lazy_byte_array());
    size = bytes.size();
  }
  QV7_TRY(page.trailer.byte_a, reader.read_u8());
  QV7_TRY(page.trailer.float_a, reader.read_f32());
  QV7_TRY(page.trailer.float_b, reader.read_f32());
  QV7_TRY(page.trailer.int_a, reader.read_i32());
  return page;
}

}  // namespace

// Only `min` and `size` bound the rectangle; `max` is not consulted. With min (2, 1), size (10, 4)
// and stride 2, texel (11, 2) gives dx 9 and dy 1, so byte 1 * 2 + 9 / 8 = 3 and bit 9 % 8 = 1 of
// it.
bool LightmapBitmap::reaches(std::int32_t x, std::int32_t y) const {
  // 64-bit throughout: the stored sizes and stride are untrusted.
  const std::int64_t dx = std::int64_t{x} - static_cast<std::int32_t>(min.x);
  const std::int64_t dy = std::int64_t{y} - static_cast<std::int32_t>(min.y);
  // Has to come before the arithmetic below: a negative dx could make dx % 8 a negative shift
  // count, and a negative dy could put the byte before the start of `bits`.
  if (dx < 0 || dy < 0) return false;
  // Read as signed, a stored size of 0x80000000 or more is negative, so the rectangle counts as
  // empty.
  if (dx >= static_cast<std::int32_t>(size.x) || dy >= static_cast<std::int32_t>(size.y)) {
    return false;
  }
  // A negative stride becomes 0, which keeps `byte` from going below 0 and lets the single upper
  // test that follows be enough. With a stride of 0 each row reads the same bytes as row 0.
  const std::int64_t row_bytes = stride() > 0 ? stride() : 0;
  const std::int64_t byte = dy * row_bytes + dx / kBitsPerByte;
  if (byte >= static_cast<std::int64_t>(bits.size())) return false;
  return (bits[static_cast<std::size_t>(byte)] >> (dx % kBitsPerByte)) & 1u;
}

PResult<BspNode> read_bsp_node(Reader& reader) {
  BspNode n;
  QV7_TRY(n.plane, read_plane(reader));
  QV7_TRY(n.mask_a, reader.read_u64());
  QV7_TRY(n.byte_a, reader.read_u8());
  QV7_TRY(n.index_a, reader.read_compact_index());
  QV7_TRY(n.surface, reader.read_compact_index());
  // The back child is stored before the front one. Both are compact indices, so swapping the two
  // lines would still decode but would send tree walks down the wrong side.
  QV7_TRY(n.back, reader.read_compact_index());
  QV7_TRY(n.front, reader.read_compact_index());
  QV7_TRY(n.index_b, reader.read_compact_index());
  QV7_TRY(n.index_c, reader.read_compact_index());
  QV7_TRY(n.index_d, reader.read_compact_index());
  QV7_TRY(n.vec4_a, read_vec4(reader));
  QV7_TRY_VOID(package::read_each(reader, n.floats_a, &Reader::read_f32));
  QV7_TRY(n.zone0, reader.read_u8());
  QV7_TRY(n.zone1, reader.read_u8());
  QV7_TRY(n.vertex_count, reader.read_u8());
  QV7_TRY(n.word_a, reader.read_u32());
  QV7_TRY(n.word_b, reader.read_u32());
  // From here the section and first vertex are plain i32 values, not compact indices like the
  // surface and children above.
  QV7_TRY(n.section, reader.read_i32());
  QV7_TRY(n.first_vertex, reader.read_i32());
  QV7_TRY(n.word_c, reader.read_u32());
  return n;
}

PResult<BspSurface> read_bsp_surface(Reader& reader) {
  BspSurface s;
  QV7_TRY(s.index_a, reader.read_compact_index());
  QV7_TRY(s.flags, reader.read_u32());
  QV7_TRY(s.index_b, reader.read_compact_index());
  QV7_TRY(s.normal, reader.read_compact_index());
  QV7_TRY(s.index_c, reader.read_compact_index());
  QV7_TRY(s.index_d, reader.read_compact_index());
  QV7_TRY(s.index_e, reader.read_compact_index());
  QV7_TRY(s.index_f, reader.read_compact_index());
  QV7_TRY(s.plane, read_plane(reader));
  QV7_TRY(s.scale, reader.read_f32());
  return s;
}

PResult<std::vector<BspNode>> read_bsp_nodes(Reader& reader) {
  return read_native_array(reader, read_bsp_node);
}

PResult<std::vector<BspSurface>> read_bsp_surfaces(Reader& reader) {
  return read_native_array(reader, read_bsp_surface);
}

PResult<std::vector<BspVert>> read_bsp_verts(Reader& reader) {
  return read_native_array(reader, read_bsp_vert);
}

PResult<std::vector<BspZone>> read_bsp_zones(Reader& reader) {
  // The count is read and checked here, before any zone is read: 64 passes, 65 fails with "bad
  // zone count 65".
  QV7_TRY(std::uint32_t count, reader.read_u32());
  if (count > kMaxBspZones) return package::format_error(fmt::format("bad zone count {}", count));
  // The count is small and fixed, so it is reserved exactly.
  return read_native_elements(reader, count, read_bsp_zone);
}

PResult<std::vector<BspLeaf>> read_bsp_leaves(Reader& reader) {
  return read_native_array(reader, read_bsp_leaf);
}

PResult<std::vector<BspSection>> read_bsp_sections(Reader& reader) {
  return read_native_array(reader, read_bsp_section);
}

PResult<std::vector<ModelLightmap>> read_model_lightmaps(Reader& reader) {
  return read_native_array(reader, read_model_lightmap);
}

PResult<std::vector<LightmapPage>> read_lightmap_pages(Reader& reader) {
  return read_native_array(reader, read_lightmap_page);
}

PResult<BspModel> decode_model(Reader& reader) {
  BspModel m;
  QV7_TRY(m.bounding_box, read_bounding_box(reader));
  QV7_TRY(m.bounding_sphere, read_vec4(reader));
  // Vectors come first, then points. The two lists have the same type, so an exchange would raise
  // no error, yet surface normals would then pick points.
  QV7_TRY(m.vectors, read_vec3_array(reader));
  QV7_TRY(m.points, read_vec3_array(reader));
  QV7_TRY(m.nodes, read_bsp_nodes(reader));
  QV7_TRY(m.surfaces, read_bsp_surfaces(reader));
  QV7_TRY(m.verts, read_bsp_verts(reader));
  QV7_TRY(m.word_a, reader.read_u32());
  QV7_TRY(m.zones, read_bsp_zones(reader));
  QV7_TRY(m.polys, reader.read_compact_index());
  QV7_TRY(m.bounds, read_bounding_box_array(reader));
  QV7_TRY(m.word_list, read_u32_array(reader));
  QV7_TRY(m.leaves, read_bsp_leaves(reader));
  QV7_TRY(m.lights, package::read_compact_list(reader));
  QV7_TRY(m.word_b, reader.read_u32());
  QV7_TRY(m.word_c, reader.read_u32());
  // Sections refer to pages, and pages to lightmaps, by index. A section's page list has not been
  // read yet at this point, so its index cannot be checked while it is decoded.
  QV7_TRY(m.sections, read_bsp_sections(reader));
  QV7_TRY(m.lightmaps, read_model_lightmaps(reader));
  QV7_TRY(m.pages, read_lightmap_pages(reader));
  return m;
}

}  // namespace qv7::assets
