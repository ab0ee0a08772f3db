/*
 * Builds array readers out of small record readers, which take their fields one at a time and are
 * passed to read_native_array for the counted lists. The raw block list is the exception: it reads
 * its own count and appends every block to a single byte vector.
 */
#include "assets/mesh_arrays.h"

#include <algorithm>

#include "package/native_array.h"

namespace qv7::assets {
namespace {

template <std::size_t N>
PResult<std::array<std::uint16_t, N>> read_u16s(Reader& reader) {
  return package::read_fixed<N>(reader, &Reader::read_u16);
}

}  // namespace

// The stored record is 2 + 4 + 4 = 10 bytes with no gap after the index, while the struct in
// memory is normally padded, so the fields can't be copied in one go.
PResult<MeshWedge> read_wedge(Reader& reader) {
  MeshWedge wedge;
  QV7_TRY(wedge.vertex, reader.read_u16());
  QV7_TRY(wedge.u, reader.read_f32());
  QV7_TRY(wedge.v, reader.read_f32());
  return wedge;
}

PResult<UvPair> read_uv_pair(Reader& reader) {
  UvPair uv;
  QV7_TRY(uv.u, reader.read_f32());
  QV7_TRY(uv.v, reader.read_f32());
  return uv;
}

PResult<U16x4> read_u16x4(Reader& reader) { return read_u16s<4>(reader); }
PResult<U16x9> read_u16x9(Reader& reader) { return read_u16s<9>(reader); }

PResult<std::vector<std::uint16_t>> read_u16_array(Reader& reader) {
  return read_native_array(reader, [](Reader& r) { return r.read_u16(); });
}

PResult<std::vector<U16x4>> read_u16x4_array(Reader& reader) {
  return read_native_array(reader, read_u16x4);
}

PResult<std::vector<U16x9>> read_u16x9_array(Reader& reader) {
  return read_native_array(reader, read_u16x9);
}

PResult<std::vector<MeshWedge>> read_wedges(Reader& reader) {
  return read_native_array(reader, read_wedge);
}

PResult<std::vector<BoundingBox>> read_bounding_box_array(Reader& reader) {
  return read_native_array(reader, read_bounding_box);
}

PResult<std::vector<Vec4>> read_vec4_array(Reader& reader) {
  return read_native_array(reader, read_vec4);
}

PResult<std::vector<std::uint8_t>> read_u8_array(Reader& reader) {
  return read_native_array(reader, [](Reader& r) { return r.read_u8(); });
}

PResult<std::vector<std::uint16_t>> read_index_buffer(Reader& reader) {
  QV7_TRY(std::vector<std::uint16_t> indices, read_u16_array(reader));
  // Without this read the reader would stand 4 bytes early, and whatever follows the buffer would
  // start on this word.
  QV7_TRY_VOID(reader.read_u32());
  return indices;
}

PResult<ByteBlocks> read_byte_block_array(Reader& reader, std::size_t block_size) {
  QV7_TRY(std::size_t count, reader.read_array_count());
  ByteBlocks blocks;
  // Set before the early return, so an empty list still carries its block size.
  blocks.block_size = block_size;
  if (count == 0) return blocks;
  // The count comes from the file, so the reservation is capped. A longer list grows as its blocks
  // are really read, and a false count fails in read_bytes when the data runs out.
  blocks.bytes.reserve(std::min(count, package::kMaxReservedElements) * block_size);
  for (std::size_t i = 0; i < count; ++i) {
    QV7_TRY(package::Bytes block, reader.read_bytes(block_size));
    blocks.bytes.insert(blocks.bytes.end(), block.begin(), block.end());
  }
  return blocks;
}

}  // namespace qv7::assets
