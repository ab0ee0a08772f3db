/*
 * Turns one stored mip into RGBA8 in two stages: first the byte count that the format and size
 * call for is worked out and compared with the data, then the decoder for the format fills a new
 * buffer. The decoders work on bare pointers without bounds checks, so that comparison must come
 * first. Formats stored pixel by pixel are handled here, and the DXT formats go to
 * decode_dxt_blocks.
 */
#include "assets/mip_rgba8.h"

#include <array>

#include "assets/dxt_blocks.h"

namespace qv7::assets {
namespace {

// Gives none instead of a wrapped product. A wrapped size would look small and could pass the
// length check in decode_mip_rgba8.
std::optional<std::uint64_t> checked_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out;
  if (__builtin_mul_overflow(a, b, &out)) return std::nullopt;
  return out;
}

std::optional<std::uint64_t> per_pixel(std::uint32_t w, std::uint32_t h, std::uint64_t bytes) {
  // w x h always fits in 64 bits; only the last factor can overflow.
  return checked_mul(std::uint64_t{w} * h, bytes);
}

// Rounds each side up to whole 4 x 4 blocks: a 5 x 3 mip takes 2 x 1 blocks, and a 1 x 1 mip still
// takes a full one. The sides are widened before adding 3 so the sum can't wrap, and the block
// count is at most 2^60, which leaves only the last factor to overflow.
std::optional<std::uint64_t> per_block(std::uint32_t w, std::uint32_t h, std::uint64_t bytes) {
  const std::uint64_t blocks = ((std::uint64_t{w} + 3) / 4) * ((std::uint64_t{h} + 3) / 4);
  return checked_mul(blocks, bytes);
}

using Out = std::uint8_t*;
using In = const std::uint8_t*;

void put(Out out, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  out[0] = r;
  out[1] = g;
  out[2] = b;
  out[3] = a;
}

void decode_p8(In in, Out out, std::uint64_t pixels, std::span<const Color> palette) {
  // Indices past the palette stay transparent black.
  std::array<std::array<std::uint8_t, 4>, 256> lookup{};
  // Filling a 256-entry table first means any index byte lands inside it, with no check per pixel.
  // With 16 colours, index 200 reads a zeroed entry; colours past the 256th are ignored.
  for (std::size_t i = 0; i < lookup.size() && i < palette.size(); ++i) {
    const Color& c = palette[i];
    lookup[i] = {c.r, c.g, c.b, c.a};
  }
  for (std::uint64_t i = 0; i < pixels; ++i, out += 4) {
    const auto& c = lookup[in[i]];
    put(out, c[0], c[1], c[2], c[3]);
  }
}

// Stored bytes run blue, green, red, alpha, so 10 20 30 40 becomes 30 20 10 40.
void decode_bgra(In in, Out out, std::uint64_t pixels) {
  for (std::uint64_t i = 0; i < pixels; ++i, in += 4, out += 4) put(out, in[2], in[1], in[0], in[3]);
}

void decode_bgr(In in, Out out, std::uint64_t pixels) {
  for (std::uint64_t i = 0; i < pixels; ++i, in += 3, out += 4) put(out, in[2], in[1], in[0], 255);
}

void decode_rgb565(In in, Out out, std::uint64_t pixels) {
  for (std::uint64_t i = 0; i < pixels; ++i, in += 2, out += 4) {
    // Joined low byte first, which works at any alignment and host byte order. Bytes 00 F8 give
    // 0xF800: red is 31, green and blue are 0. Red needs no mask because v has only 16 bits.
    const std::uint32_t v = in[0] | (in[1] << 8);
    put(out, widen5(v >> 11), widen6((v >> 5) & 0x3F), widen5(v & 0x1F), 255);
  }
}

void decode_l8(In in, Out out, std::uint64_t pixels) {
  for (std::uint64_t i = 0; i < pixels; ++i, out += 4) put(out, in[i], in[i], in[i], 255);
}

// Only the high byte of each 16-bit grey value survives.
void decode_g16(In in, Out out, std::uint64_t pixels) {
  for (std::uint64_t i = 0; i < pixels; ++i, in += 2, out += 4) put(out, in[1], in[1], in[1], 255);
}

}  // namespace

// A zero width or height needs 0 bytes, which is a real answer and differs from none.
std::optional<std::uint64_t> mip_bytes_needed(TextureFormat format, std::uint32_t width,
                                              std::uint32_t height) {
  switch (format) {
    case TextureFormat::P8:
    case TextureFormat::L8:
      return per_pixel(width, height, 1);
    case TextureFormat::Rgb16:
    case TextureFormat::G16:
      return per_pixel(width, height, 2);
    case TextureFormat::Rgb8:
      return per_pixel(width, height, 3);
    case TextureFormat::Rgba7:
    case TextureFormat::Rgba8:
      return per_pixel(width, height, 4);
    case TextureFormat::Dxt1:
      return per_block(width, height, dxt_block_size(DxtKind::Dxt1));
    case TextureFormat::Dxt3:
      return per_block(width, height, dxt_block_size(DxtKind::Dxt3));
    case TextureFormat::Dxt5:
      return per_block(width, height, dxt_block_size(DxtKind::Dxt5));
    case TextureFormat::NoData:
    case TextureFormat::Rrrgggbbb:
      return std::nullopt;
  }
  // Reached only by a value that matches no case, such as one cast from a raw number.
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> decode_mip_rgba8(
    TextureFormat format, std::uint32_t width, std::uint32_t height,
    std::span<const std::uint8_t> data, std::optional<std::span<const Color>> palette) {
  const auto needed = mip_bytes_needed(format, width, height);
  // A 4 x 2 Rgb16 mip needs 16 bytes: 17 are accepted, 15 give none.
  if (!needed || *needed > data.size()) return std::nullopt;
  if (format == TextureFormat::P8 && !palette) return std::nullopt;
  const std::uint64_t pixels = std::uint64_t{width} * height;
  // The output can be larger than the input, as one L8 byte becomes four, so its size is checked
  // separately against 64 bits and against what a vector can hold.
  const auto out_size = checked_mul(pixels, 4);
  if (!out_size || *out_size > std::vector<std::uint8_t>().max_size()) return std::nullopt;

  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(*out_size), 0);
  In in = data.data();
  Out out = rgba.data();
  switch (format) {
    case TextureFormat::P8:
      decode_p8(in, out, pixels, *palette);
      break;
    case TextureFormat::Rgba7:  // stored like Rgba8 and not rescaled
    case TextureFormat::Rgba8:
      decode_bgra(in, out, pixels);
      break;
    case TextureFormat::Rgb8:
      decode_bgr(in, out, pixels);
      break;
    case TextureFormat::Rgb16:
      decode_rgb565(in, out, pixels);
      break;
    case TextureFormat::L8:
      decode_l8(in, out, pixels);
      break;
    case TextureFormat::G16:
      decode_g16(in, out, pixels);
      break;
    case TextureFormat::Dxt1:
      decode_dxt_blocks(DxtKind::Dxt1, width, height, in, out);
      break;
    case TextureFormat::Dxt3:
      decode_dxt_blocks(DxtKind::Dxt3, width, height, in, out);
      break;
    case TextureFormat::Dxt5:
      decode_dxt_blocks(DxtKind::Dxt5, width, height, in, out);
      break;
    // Already turned away, since mip_bytes_needed gives none for these formats.
    case TextureFormat::NoData:
    case TextureFormat::Rrrgggbbb:
      return std::nullopt;
  }
  return rgba;
}

}  // namespace qv7::assets
