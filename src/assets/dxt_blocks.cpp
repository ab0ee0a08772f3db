/*
 * Expands DXT1, DXT3 and DXT5 images into rows of 8-bit RGBA. decode_dxt_blocks visits the blocks
 * row by row, decodes each into a scratch array of sixteen texels, and copies the part that lies
 * inside the image to its place in the output. For DXT3 and DXT5 the colour half is decoded first
 * and the alpha half then overwrites the alpha it left.
 */
#include "assets/dxt_blocks.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qv7::assets {
namespace {

constexpr int kBlockSide = 4;
constexpr int kTexelsPerBlock = kBlockSide * kBlockSide;
// DXT3 and DXT5 blocks put 8 bytes of alpha before the colour half.
constexpr int kAlphaHalfSize = 8;

using Rgba = std::array<std::uint8_t, 4>;

std::uint16_t load_u16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t load_u32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);  // little-endian format on little-endian hosts
  return v;
}

Rgba rgb565(std::uint16_t v) {
  // Red is the top five bits, green the middle six, blue the low five: 0xF800 splits into 31, 0,
  // 0.
  return {widen5(v >> 11), widen6((v >> 5) & 0x3F), widen5(v & 0x1F), 255};
}

// The callers' weights add up to the divisor, so a result stays within 0 to 255. Division
// truncates: 100 and 0 mixed 2 to 1 give 200 / 3 = 66.
Rgba mix(const Rgba& a, const Rgba& b, int wa, int wb, int divisor) {
  Rgba out{};
  for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>((wa * a[c] + wb * b[c]) / divisor);
  out[3] = 255;
  return out;
}

// The 8-byte colour half of every block kind. Only DXT1 may switch to the
// three-colour mode with a transparent fourth entry.
void decode_colors(const std::uint8_t* block, bool allow_three_colour,
                   std::array<Rgba, kTexelsPerBlock>& texels) {
  const std::uint16_t raw0 = load_u16(block);
  const std::uint16_t raw1 = load_u16(block + 2);
  std::array<Rgba, 4> palette;
  palette[0] = rgb565(raw0);
  palette[1] = rgb565(raw1);
  // The raw 16-bit values are compared, not the widened colours. Equal endpoints in a DXT1 block
  // therefore select the three-colour mode.
  if (!allow_three_colour || raw0 > raw1) {
    palette[2] = mix(palette[0], palette[1], 2, 1, 3);
    palette[3] = mix(palette[0], palette[1], 1, 2, 3);
  } else {
    palette[2] = mix(palette[0], palette[1], 1, 1, 2);
    palette[3] = {0, 0, 0, 0};
  }
  const std::uint32_t indices = load_u32(block + 4);
  // Two bits per texel from the low end, row by row: texel 5, the second of the second row, uses
  // bits 10 and 11.
  for (int i = 0; i < kTexelsPerBlock; ++i) texels[i] = palette[(indices >> (2 * i)) & 3];
}

// Explicit 4-bit alpha, low nibble first.
void decode_dxt3_alpha(const std::uint8_t* block, std::array<Rgba, kTexelsPerBlock>& texels) {
  for (int i = 0; i < kTexelsPerBlock; ++i) {
    const std::uint8_t nibble = (block[i / 2] >> (4 * (i & 1))) & 0xF;
    // Multiplying by 17 repeats the nibble in both halves, so 0 stays 0, 8 becomes 136 and 15
    // becomes 255.
    texels[i][3] = static_cast<std::uint8_t>(nibble * 17);
  }
}

// Two endpoints and 3-bit indices into an eight-entry table.
void decode_dxt5_alpha(const std::uint8_t* block, std::array<Rgba, kTexelsPerBlock>& texels) {
  const int a0 = block[0];
  const int a1 = block[1];
  std::array<std::uint8_t, 8> table;
  table[0] = static_cast<std::uint8_t>(a0);
  table[1] = static_cast<std::uint8_t>(a1);
  if (a0 > a1) {
    // Six even steps between the endpoints: 200 and 60 give (6 * 200 + 60) / 7 = 180 first and
    // (200 + 6 * 60) / 7 = 80 last.
    for (int i = 0; i < 6; ++i) table[2 + i] = static_cast<std::uint8_t>(((6 - i) * a0 + (1 + i) * a1) / 7);
  } else {
    // Equal endpoints also come here; four steps leave room for exact 0 and 255.
    for (int i = 0; i < 4; ++i) table[2 + i] = static_cast<std::uint8_t>(((4 - i) * a0 + (1 + i) * a1) / 5);
    table[6] = 0;
    table[7] = 255;
  }
  // The sixteen 3-bit indices fill 48 bits and some straddle bytes, so the six bytes are joined
  // first.
  std::uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= static_cast<std::uint64_t>(block[2 + i]) << (8 * i);
  for (int i = 0; i < kTexelsPerBlock; ++i) texels[i][3] = table[(bits >> (3 * i)) & 7];
}

}  // namespace

// No lengths are passed: `blocks` must hold every block, partial edge ones included, and `rgba` 4
// * width * height bytes.
void decode_dxt_blocks(DxtKind kind, std::uint32_t width, std::uint32_t height,
                       const std::uint8_t* blocks, std::uint8_t* rgba) {
  // Rounds up, in 64 bits so that adding 3 cannot wrap: a width of 5 takes two blocks, and 0 takes
  // none.
  const std::uint64_t blocks_across = (std::uint64_t{width} + 3) / 4;
  const std::uint64_t blocks_down = (std::uint64_t{height} + 3) / 4;
  const std::uint64_t block_size = dxt_block_size(kind);
  std::array<Rgba, kTexelsPerBlock> texels;
  static_assert(sizeof(texels) == 4 * kTexelsPerBlock, "texels are packed RGBA rows");
  const auto* texel_bytes = reinterpret_cast<const std::uint8_t*>(texels.data());
  const std::uint8_t* block = blocks;
  for (std::uint64_t by = 0; by < blocks_down; ++by) {
    for (std::uint64_t bx = 0; bx < blocks_across; ++bx, block += block_size) {
      switch (kind) {
        case DxtKind::Dxt1:
          decode_colors(block, true, texels);
          break;
        case DxtKind::Dxt3:
          // Must run before the alpha step, because it writes whole texels and would reset alpha
          // to 255.
          decode_colors(block + kAlphaHalfSize, false, texels);
          decode_dxt3_alpha(block, texels);
          break;
        case DxtKind::Dxt5:
          decode_colors(block + kAlphaHalfSize, false, texels);
          decode_dxt5_alpha(block, texels);
          break;
      }
      // Edge blocks keep only the texels inside the image.
      const std::uint64_t x0 = bx * kBlockSide;
      // x0 is below width for each block visited, so the subtraction cannot wrap. At width 5 the
      // second block starts at 4 and keeps one column.
      const std::uint64_t columns = std::min<std::uint64_t>(kBlockSide, width - x0);
      for (int ty = 0; ty < kBlockSide; ++ty) {
        const std::uint64_t y = by * kBlockSide + ty;
        if (y >= height) break;
        std::uint8_t* row = rgba + 4 * (y * width + x0);
        const std::uint8_t* from = texel_bytes + 4 * kBlockSide * ty;
        if (columns == kBlockSide) {
          std::memcpy(row, from, 4 * kBlockSide);  // a fixed size the compiler inlines
        } else {
          std::memcpy(row, from, 4 * columns);
        }
      }
    }
  }
}

}  // namespace qv7::assets
