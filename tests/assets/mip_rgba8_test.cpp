/*
 * Checks the conversion of one texture mip to RGBA8 bytes, along with the byte count it requires
 * and the mapping from stored format bytes to formats. Small hand-computed images cover the
 * uncompressed formats, and blocks assembled by color_block and concat cover DXT1, DXT3 and DXT5.
 * Palettes, block edges and size arithmetic get cases at their limits. Failure is an empty
 * optional, which the tests keep apart from a successful result with no pixels.
 */
#include "assets/mip_rgba8.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/byte_writer.h"

namespace qv7::assets {
namespace {

using testing::ByteVec;
using testing::ByteWriter;
using Pixels = std::vector<std::uint8_t>;

struct FormatCase {
  const char* what;
  TextureFormat format;
  std::uint32_t width, height;
  ByteVec data;
  Pixels expected;
};

// Entries 1 to 14 keep the default Color. Only the first and last are set, with four different
// channel values each, so a swapped channel shows. Index 200 in the P8 case lies past these 16
// entries and must give four zero bytes.
const std::vector<Color> kPalette16 = [] {
  std::vector<Color> p(16);
  p[0] = {.b = 3, .g = 2, .r = 1, .a = 4};
  p[15] = {.b = 30, .g = 20, .r = 10, .a = 40};
  return p;
}();

// Rgb16 is read as a little-endian word and widened by repeating the top bits of each channel.
// Bytes 0x34, 0x12 make 0x1234, with red 2, green 17 and blue 20. Red becomes 2 * 8 + 0 = 16,
// green 17 * 4 + 1 = 69 and blue 20 * 8 + 5 = 165.
TEST(MipRgba8, UncompressedFormats) {
  const FormatCase cases[] = {
      {"P8 in and past the palette", TextureFormat::P8, 3, 1, {0, 15, 200},
       {1, 2, 3, 4, 10, 20, 30, 40, 0, 0, 0, 0}},
      {"Rgba8 swaps blue and red", TextureFormat::Rgba8, 1, 1, {1, 2, 3, 4}, {3, 2, 1, 4}},
      {"Rgba7 is not rescaled", TextureFormat::Rgba7, 2, 1, {1, 2, 3, 4, 127, 0, 5, 127},
       {3, 2, 1, 4, 5, 0, 127, 127}},
      {"Rgb8 gains opaque alpha", TextureFormat::Rgb8, 2, 1, {1, 2, 3, 200, 100, 50},
       {3, 2, 1, 255, 50, 100, 200, 255}},
      {"Rgb16 widening", TextureFormat::Rgb16, 2, 2, {0xFF, 0xFF, 0x00, 0xF8, 0x10, 0x84, 0x34, 0x12},
       {255, 255, 255, 255, 255, 0, 0, 255, 132, 130, 132, 255, 16, 69, 165, 255}},
      {"Rgb16 black and pure green", TextureFormat::Rgb16, 2, 1, {0, 0, 0xE0, 0x07},
       {0, 0, 0, 255, 0, 255, 0, 255}},
      {"L8 grey", TextureFormat::L8, 2, 1, {0, 77}, {0, 0, 0, 255, 77, 77, 77, 255}},
      {"G16 keeps the high byte", TextureFormat::G16, 1, 1, {0x34, 0x12},
       {0x12, 0x12, 0x12, 255}},
      {"surplus data is ignored", TextureFormat::L8, 1, 1, {9, 1, 2, 3}, {9, 9, 9, 255}},
      {"an empty mip", TextureFormat::Rgba8, 0, 5, {}, {}},
  };
  for (const auto& c : cases) {
    auto rgba = decode_mip_rgba8(c.format, c.width, c.height, c.data, kPalette16);
    // The empty mip must pass here too: a zero width gives a present but empty pixel list, not a
    // failure.
    ASSERT_TRUE(rgba.has_value()) << c.what;
    EXPECT_EQ(*rgba, c.expected) << c.what;
  }
}

// Colour endpoints of the blocks below.
constexpr std::uint16_t kRed565 = 0xF800;
// As an integer this is below kRed565, and DXT1 picks its mode by comparing the endpoints. Red
// first therefore gives four colours, and blue first gives three plus transparent black.
constexpr std::uint16_t kBlue565 = 0x001F;
constexpr std::uint16_t kGreen565 = 0x07E0;
// Texels 0..3 take colour indices 0, 1, 2, 3; the other twelve take 0.
constexpr std::uint32_t kIndices0123 = 0xE4;

// Builds the eight colour bytes of a block: two endpoints, then two index bits per texel with
// texel 0 in the lowest bits. DXT3 and DXT5 put eight alpha bytes in front of these.
ByteVec color_block(std::uint16_t c0, std::uint16_t c1, std::uint32_t indices) {
  ByteWriter w;
  w.u16(c0).u16(c1).u32(indices);
  return w.take();
}

ByteVec concat(ByteVec a, const ByteVec& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The RGBA of texel i of a decoded 4x4 image.
Pixels texel(const Pixels& rgba, int i) { return Pixels(rgba.begin() + 4 * i, rgba.begin() + 4 * i + 4); }

TEST(MipRgba8, Dxt1FourColourMode) {
  auto rgba = decode_mip_rgba8(TextureFormat::Dxt1, 4, 4, color_block(kRed565, kBlue565, kIndices0123));
  ASSERT_TRUE(rgba);
  EXPECT_EQ(texel(*rgba, 0), (Pixels{255, 0, 0, 255}));
  EXPECT_EQ(texel(*rgba, 1), (Pixels{0, 0, 255, 255}));
  EXPECT_EQ(texel(*rgba, 2), (Pixels{170, 0, 85, 255}));  // (2 c0 + c1) / 3
  EXPECT_EQ(texel(*rgba, 3), (Pixels{85, 0, 170, 255}));  // (c0 + 2 c1) / 3
  EXPECT_EQ(texel(*rgba, 15), (Pixels{255, 0, 0, 255}));
}

TEST(MipRgba8, Dxt1ThreeColourMode) {
  auto rgba = decode_mip_rgba8(TextureFormat::Dxt1, 4, 4, color_block(kBlue565, kRed565, kIndices0123));
  ASSERT_TRUE(rgba);
  EXPECT_EQ(texel(*rgba, 0), (Pixels{0, 0, 255, 255}));
  EXPECT_EQ(texel(*rgba, 1), (Pixels{255, 0, 0, 255}));
  // The average of 0 and 255 is cut down to 127, not rounded up to 128.
  EXPECT_EQ(texel(*rgba, 2), (Pixels{127, 0, 127, 255}));  // (c0 + c1) / 2
  EXPECT_EQ(texel(*rgba, 3), (Pixels{0, 0, 0, 0}));

  // Equal endpoints count as three-colour too.
  auto equal = decode_mip_rgba8(TextureFormat::Dxt1, 4, 4, color_block(kGreen565, kGreen565, 0xFFFFFFFF));
  ASSERT_TRUE(equal);
  // Every index is 3, which is transparent black only in three-colour mode. Four-colour mode would
  // give opaque green here.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(texel(*equal, i), (Pixels{0, 0, 0, 0})) << i;
}

// An alpha nibble n widens to n * 17, so 1 gives 17, 2 gives 34 and 15 gives 255. The low nibble
// of a byte belongs to the earlier texel. The endpoints ascend, which would mean three colours in
// DXT1, yet texels 2 and 3 must be the blends in thirds.
TEST(MipRgba8, Dxt3ExplicitAlphaAndAlwaysFourColours) {
  const ByteVec alpha = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};  // texel i has nibble i
  auto rgba = decode_mip_rgba8(TextureFormat::Dxt3, 4, 4,
                               concat(alpha, color_block(kBlue565, kRed565, kIndices0123)));
  ASSERT_TRUE(rgba);
  EXPECT_EQ(texel(*rgba, 0), (Pixels{0, 0, 255, 0}));
  EXPECT_EQ(texel(*rgba, 1), (Pixels{255, 0, 0, 17}));
  EXPECT_EQ(texel(*rgba, 2), (Pixels{85, 0, 170, 34}));
  EXPECT_EQ(texel(*rgba, 3), (Pixels{170, 0, 85, 51}));
  EXPECT_EQ(texel(*rgba, 15), (Pixels{0, 0, 255, 255}));
}

// Alpha indices 0..7 for texels 0..7, then 0: the octal digits 76543210.
const ByteVec kAlphaIndices01234567 = {0x88, 0xC6, 0xFA, 0, 0, 0};

// The order of a0 and a1 picks the alpha table. With 255 and 0, entry 2 is 6 * 255 / 7 = 218 and
// entry 7 is 255 / 7 = 36, both cut down. With 40 and 200, entry 2 is (4 * 40 + 200) / 5 = 72, and
// entries 6 and 7 are fixed at 0 and 255. Equal values belong to the second mode, so 90 and 90
// still end in 0 and 255.
TEST(MipRgba8, Dxt5AlphaTables) {
  struct Case {
    std::uint8_t a0, a1;
    std::uint8_t table[8];
  };
  const Case cases[] = {
      {255, 0, {255, 0, 218, 182, 145, 109, 72, 36}},  // eight-entry mode
      {40, 200, {40, 200, 72, 104, 136, 168, 0, 255}},  // six-entry mode adds 0 and 255
      {90, 90, {90, 90, 90, 90, 90, 90, 0, 255}},
  };
  for (const auto& c : cases) {
    ByteVec block = {c.a0, c.a1};
    block = concat(block, kAlphaIndices01234567);
    block = concat(block, color_block(kBlue565, kRed565, kIndices0123));
    auto rgba = decode_mip_rgba8(TextureFormat::Dxt5, 4, 4, block);
    ASSERT_TRUE(rgba);
    for (int i = 0; i < 8; ++i) EXPECT_EQ((*rgba)[4 * i + 3], c.table[i]) << int(c.a0) << " texel " << i;
    // Texel 8 is the first one served by the second group of three index bytes. They are zero, so
    // it takes entry 0.
    EXPECT_EQ((*rgba)[4 * 8 + 3], c.table[0]);
    // c0 < c1 still gives four colours.
    EXPECT_EQ(texel(*rgba, 3), (Pixels{170, 0, 85, c.table[3]}));
  }
}

TEST(MipRgba8, EdgeBlocksWriteOnlyTexelsInside) {
  // 2x2 DXT1: one block; texels 0, 1, 4, 5 of the block land in the image.
  auto small = decode_mip_rgba8(TextureFormat::Dxt1, 2, 2, color_block(kRed565, kBlue565, 0x114));
  ASSERT_TRUE(small);
  // Index 1 for texels 1, 2 (outside the image) and 4; index 0 for texel 5.
  ASSERT_EQ(small->size(), 16u);
  // The image is two texels wide, so its texels 2 and 3 are block texels 4 and 5, the start of the
  // block's second row.
  EXPECT_EQ(texel(*small, 0), (Pixels{255, 0, 0, 255}));
  EXPECT_EQ(texel(*small, 1), (Pixels{0, 0, 255, 255}));
  EXPECT_EQ(texel(*small, 2), (Pixels{0, 0, 255, 255}));
  EXPECT_EQ(texel(*small, 3), (Pixels{255, 0, 0, 255}));

  // 5x3 DXT5: 2x1 blocks, 32 bytes; the second block supplies column 4.
  ByteVec first = concat({0, 0, 0, 0, 0, 0, 0, 0}, color_block(kRed565, kBlue565, 0));
  // Both alpha endpoints are 255 here and 0 in the first block. Alpha as well as colour therefore
  // tells which block a texel came from.
  ByteVec second = concat({255, 255, 0, 0, 0, 0, 0, 0}, color_block(kBlue565, kRed565, 0));
  const ByteVec both = concat(first, second);
  EXPECT_EQ(mip_bytes_needed(TextureFormat::Dxt5, 5, 3), 32u);
  // One byte short of the 32 refuses the whole mip, even though the missing byte only holds
  // indices for a row outside the image.
  EXPECT_FALSE(decode_mip_rgba8(TextureFormat::Dxt5, 5, 3, ByteVec(both.begin(), both.end() - 1)));
  auto wide = decode_mip_rgba8(TextureFormat::Dxt5, 5, 3, both);
  ASSERT_TRUE(wide);
  ASSERT_EQ(wide->size(), 5u * 3 * 4);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      const Pixels want = x < 4 ? Pixels{255, 0, 0, 0} : Pixels{0, 0, 255, 255};
      EXPECT_EQ(Pixels(wide->begin() + 4 * (y * 5 + x), wide->begin() + 4 * (y * 5 + x) + 4), want)
          << x << "," << y;
    }
  }
}

// Block formats round each side up to whole 4x4 blocks, so a 2x2 DXT1 mip still takes 8 bytes and
// 5x3 DXT3 takes 2 * 1 * 16 = 32. An empty optional means either a format without a supported
// layout or a size too large for 64 bits, while a zero side gives a real count of 0. The largest
// DXT5 size is 2^30 by 2^30 blocks of 16 bytes, exactly 2^64, so it just overflows.
TEST(MipRgba8, BytesNeeded) {
  struct Case {
    TextureFormat format;
    std::uint32_t w, h;
    std::optional<std::uint64_t> bytes;
  };
  const Case cases[] = {
      {TextureFormat::P8, 3, 5, 15},     {TextureFormat::Rgba7, 3, 5, 60},
      {TextureFormat::Rgb16, 3, 5, 30},  {TextureFormat::Dxt1, 2, 2, 8},
      {TextureFormat::Rgb8, 3, 5, 45},   {TextureFormat::Rgba8, 3, 5, 60},
      {TextureFormat::NoData, 3, 5, {}}, {TextureFormat::Dxt3, 5, 3, 32},
      {TextureFormat::Dxt5, 8, 8, 64},   {TextureFormat::L8, 3, 5, 15},
      {TextureFormat::G16, 3, 5, 30},    {TextureFormat::Rrrgggbbb, 3, 5, {}},
      {TextureFormat::Dxt1, 0, 7, 0},
      // Sizes whose byte count overflows 64 bits need more than any data.
      {TextureFormat::Rgba8, 0xFFFFFFFF, 0xFFFFFFFF, {}},
      {TextureFormat::Dxt5, 0xFFFFFFFF, 0xFFFFFFFF, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mip_bytes_needed(c.format, c.w, c.h), c.bytes) << int(c.format) << " " << c.w;
  }
}

TEST(MipRgba8, GivesNoneWhenItCannotDecode) {
  const ByteVec bytes(64, 7);
  EXPECT_FALSE(decode_mip_rgba8(TextureFormat::P8, 2, 2, bytes));  // no palette
  // An empty palette is not the same as no palette: decoding succeeds, with every index past its
  // end.
  EXPECT_TRUE(decode_mip_rgba8(TextureFormat::P8, 2, 2, bytes, std::span<const Color>{}));
  EXPECT_FALSE(decode_mip_rgba8(TextureFormat::NoData, 1, 1, bytes));
  EXPECT_FALSE(decode_mip_rgba8(TextureFormat::Rrrgggbbb, 1, 1, bytes));
  EXPECT_FALSE(decode_mip_rgba8(TextureFormat::Rgba8, 4, 5, bytes));  // needs 80
  EXPECT_FALSE(decode_mip_rgba8(TextureFormat::Dxt1, 12, 12, bytes));  // 9 blocks, 72 bytes
  // 5x5 rounds up to four blocks of 16 bytes, so 63 bytes are one too few.
  EXPECT_FALSE(decode_mip_rgba8(TextureFormat::Dxt3, 5, 5, std::span(bytes).first(63)));
  // At one byte per texel this product still fits in 64 bits, so it must fail because the data is
  // too short, not because of overflow.
  EXPECT_FALSE(decode_mip_rgba8(TextureFormat::L8, 0xFFFFFFFF, 0xFFFFFFFF, bytes));
  // The texel count is 2^32, which would wrap to zero in 32 bits and make any data look
  // sufficient.
  EXPECT_FALSE(decode_mip_rgba8(TextureFormat::Dxt1, 0x10000, 0x10000, bytes));
}

// 11 is the highest byte expected to name a format; 12 and 255 must give none.
TEST(MipRgba8, FormatBytes) {
  EXPECT_EQ(texture_format_from_byte(0), TextureFormat::P8);
  EXPECT_EQ(texture_format_from_byte(8), TextureFormat::Dxt5);
  EXPECT_EQ(texture_format_from_byte(11), TextureFormat::Rrrgggbbb);
  EXPECT_FALSE(texture_format_from_byte(12));
  EXPECT_FALSE(texture_format_from_byte(255));
}

}  // namespace
}  // namespace qv7::assets
