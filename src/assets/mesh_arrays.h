#pragma once
// Array readers that the mesh decoders (vertex, skeletal and static meshes)
// and the BSP model decoder share: small fixed records, u16 lists, index
// buffers and runs of raw fixed-size blocks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "assets/native_records.h"

namespace qv7::assets {

using U16x4 = std::array<std::uint16_t, 4>;
using U16x9 = std::array<std::uint16_t, 9>;

// Block sizes of the two raw block lists: static meshes and skeletal LODs.
inline constexpr std::size_t kStaticMeshRawBlockSize = 20;
inline constexpr std::size_t kSkeletalLodBlockSize = 16;

// One corner of a mesh face: the point it sits on and its texture coordinates.
// Stored point index first: u16, f32, f32.
struct MeshWedge {
  std::uint16_t vertex = 0;
  float u = 0;
  float v = 0;
  bool operator==(const MeshWedge&) const = default;
};

struct UvPair {
  float u = 0;
  float v = 0;
  bool operator==(const UvPair&) const = default;
};

// Blocks of one fixed size kept back to back: block i is bytes
// [i * block_size, (i + 1) * block_size).
struct ByteBlocks {
  std::size_t block_size = 0;
  std::vector<std::uint8_t> bytes;

  std::size_t count() const { return block_size == 0 ? 0 : bytes.size() / block_size; }
  std::span<const std::uint8_t> block(std::size_t i) const {
    return std::span(bytes).subspan(i * block_size, block_size);
  }
  bool operator==(const ByteBlocks&) const = default;
};

PResult<MeshWedge> read_wedge(Reader& reader);
PResult<UvPair> read_uv_pair(Reader& reader);
PResult<U16x4> read_u16x4(Reader& reader);
PResult<U16x9> read_u16x9(Reader& reader);

PResult<std::vector<std::uint16_t>> read_u16_array(Reader& reader);
PResult<std::vector<U16x4>> read_u16x4_array(Reader& reader);
PResult<std::vector<U16x9>> read_u16x9_array(Reader& reader);
PResult<std::vector<MeshWedge>> read_wedges(Reader& reader);
PResult<std::vector<BoundingBox>> read_bounding_box_array(Reader& reader);
PResult<std::vector<Vec4>> read_vec4_array(Reader& reader);
PResult<std::vector<std::uint8_t>> read_u8_array(Reader& reader);
// A u16 list followed by one u32 that belongs to the buffer but carries
// nothing we use; it must be present and is dropped.
PResult<std::vector<std::uint16_t>> read_index_buffer(Reader& reader);
// An array count, then that many blocks of exactly `block_size` bytes.
PResult<ByteBlocks> read_byte_block_array(Reader& reader, std::size_t block_size);

}  // namespace qv7::assets
