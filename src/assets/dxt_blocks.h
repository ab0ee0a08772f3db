#pragma once
// The S3TC block formats (DXT1, DXT3, DXT5) decoded into an RGBA8 image.
// Used through decode_mip_rgba8, which checks sizes first.

#include <cstdint>

namespace qv7::assets {

enum class DxtKind { Dxt1, Dxt3, Dxt5 };

// Bytes one 4x4 block takes.
constexpr std::uint64_t dxt_block_size(DxtKind kind) { return kind == DxtKind::Dxt1 ? 8 : 16; }

// Decodes ceil(w/4) x ceil(h/4) blocks from `blocks` into `rgba` (w x h x 4
// bytes). Texels of edge blocks that fall outside the image are dropped.
// The caller guarantees both buffers are large enough.
void decode_dxt_blocks(DxtKind kind, std::uint32_t width, std::uint32_t height,
                       const std::uint8_t* blocks, std::uint8_t* rgba);

// The 5- and 6-bit channel widenings shared with 16-bit RGB pixels.
constexpr std::uint8_t widen5(std::uint32_t v) {
  return static_cast<std::uint8_t>((v * 255 + 15) / 31);
}
constexpr std::uint8_t widen6(std::uint32_t v) {
  return static_cast<std::uint8_t>((v * 255 + 31) / 63);
}

}  // namespace qv7::assets
