/*
 * Checks how mip lists and the fire records behind them are read. A mip is returned as a file
 * range (absolute offset and size) rather than as copied pixels, so the tests compare positions
 * worked out by hand. The skip offsets in the data are absolute too, which is why the writer and
 * the reader must be given the same base. Damaged input comes from changing a skip offset, a count
 * or the length of the buffer, and the error text is compared in full.
 */
#include "assets/texture_mips.h"

#include <gtest/gtest.h>

#include "decode_checks.h"
#include "support/native_writer.h"

namespace qv7::assets {
namespace {

using testing::ByteVec;
using testing::ByteWriter;
using testing::eof_text;
using testing::error_text;
using testing::MipBytes;

constexpr std::uint64_t kTextureMipsBase = 0x400;

// 16 bytes for 2 x 2 and 4 bytes for 1 x 1, so both mips have 4 bytes a pixel. The distinct pixels
// of the second let a test recognise its first byte.
const std::vector<MipBytes> kTwoMips = {
    {.pixels = ByteVec(16, 0xAB), .width = 2, .height = 2, .ubits = 1, .vbits = 1},
    {.pixels = {1, 2, 3, 4}, .width = 1, .height = 1, .ubits = 0, .vbits = 0},
};

TEST(TextureMips, ReadsFileRangesOfEachMip) {
  ByteWriter w;
  testing::write_mips(w, kTwoMips, kTextureMipsBase);
  auto mips = testing::decode_all(w.data(), kTextureMipsBase, read_texture_mips);
  ASSERT_TRUE(mips.ok());
  ASSERT_EQ(mips->size(), 2u);
  // Count (1 byte), skip offset (4), pixel count (1), then the pixels.
  EXPECT_EQ((*mips)[0], (Mip{{kTextureMipsBase + 6, 16}, 2, 2, 1, 1}));
  // The first mip ends at 6 + 16 + 10; the second's pixels follow 5 more bytes.
  EXPECT_EQ((*mips)[1], (Mip{{kTextureMipsBase + 32 + 5, 4}, 1, 1, 0, 0}));
  const ByteVec& bytes = w.data();
  // The offset is a file position, so the base comes off before it indexes the buffer. The byte
  // found is the first pixel of the second mip.
  EXPECT_EQ(bytes[(*mips)[1].data.offset - kTextureMipsBase], 1);
}

TEST(TextureMips, ZeroMipsIsAnEmptyList) {
  ByteVec bytes = {0};
  auto mips = testing::decode_all(bytes, kTextureMipsBase, read_texture_mips);
  ASSERT_TRUE(mips.ok());
  EXPECT_TRUE(mips->empty());
}

TEST(TextureMips, ProceduralTexturesReadFireRecordsOnlyForFire) {
  ByteWriter w;
  testing::write_mips(w, kTwoMips, kTextureMipsBase);
  // A copy taken now keeps the bare mip list, because w grows by the fire records further down.
  const ByteVec mips_only = w.data();
  Reader water(mips_only, kTextureMipsBase);
  auto decoded = decode_texture(water, "WaterTexture");
  ASSERT_TRUE(decoded.ok()) << error_text(decoded);
  EXPECT_EQ(decoded->mips.size(), 2u);
  EXPECT_TRUE(decoded->fire_records.empty());

  Reader fire_short(mips_only, kTextureMipsBase);
  // For a fire texture a record count must follow the mips. Here the data ends there, so one more
  // byte is asked for.
  EXPECT_EQ(error_text(decode_texture(fire_short, "FireTexture")),
            eof_text(kTextureMipsBase + mips_only.size(), 1));

  // A count of 2, two records of 8 bytes and one byte that belongs to neither.
  w.compact(2).bytes({1, 2, 3, 4, 5, 6, 7, 8}).bytes({9, 9, 9, 9, 9, 9, 9, 9}).u8(0xEE);
  Reader fire(w.data(), kTextureMipsBase);
  auto burning = decode_texture(fire, "FireTexture");
  ASSERT_TRUE(burning.ok()) << error_text(burning);
  EXPECT_EQ(burning->fire_records,
            (std::vector<FireRecord>{{1, 2, 3, 4, 5, 6, 7, 8}, {9, 9, 9, 9, 9, 9, 9, 9}}));
  EXPECT_EQ(fire.remaining(), 1u);  // trailing bytes are left alone

  // A record cut short fails with its full size.
  ByteVec cut = mips_only;
  // The count says one record, but three of its 8 bytes follow. The error names the start of the
  // record, one byte after the mips.
  cut.insert(cut.end(), {1, 1, 2, 3});
  Reader cut_reader(cut, kTextureMipsBase);
  EXPECT_EQ(error_text(decode_texture(cut_reader, "FireTexture")),
            eof_text(kTextureMipsBase + mips_only.size() + 1, 8));
}

TEST(TextureMips, MalformedMipListsFailCleanly) {
  struct Case {
    const char* what;
    std::vector<MipBytes> mips;
    testing::ListKnobs knobs;
    std::string text;
  };
  auto skewed = kTwoMips;
  // The error is added to the right skip offset. The second mip's pixels end at 32 + 5 + 4 = 41
  // (0x29), so the stored offset becomes 0x42a.
  skewed[1].skip_error = 1;
  auto early = kTwoMips;
  // The first mip's pixels end at 0x416, and 0x416 - 0x500 is below zero, so the message shows it
  // wrapped to 64 bits.
  early[0].skip_error = -0x500;  // a negative skip offset
  const Case cases[] = {
      {"skip offset one past", skewed, {}, "lazy byte array ends at 0x429, skip offset says 0x42a"},
      {"negative skip offset", early, {}, "lazy byte array ends at 0x416, skip offset says 0xffffffffffffff16"},
      {"count says three", kTwoMips, {.count = 3}, eof_text(kTextureMipsBase + 51, 4)},
      {"negative count", kTwoMips, {.count = -2}, "bad array count -2 at 0x401"},
  };
  for (const auto& c : cases) {
    ByteWriter w;
    testing::write_mips(w, c.mips, kTextureMipsBase, c.knobs);
    Reader reader(w.data(), kTextureMipsBase);
    EXPECT_EQ(error_text(read_texture_mips(reader)), c.text) << c.what;
  }
}

TEST(TextureMips, TruncationAfterEachMip) {
  testing::ItemStarts starts;
  ByteWriter w;
  testing::write_mips(w, kTwoMips, kTextureMipsBase, {.starts = &starts});
  ASSERT_EQ(starts.size(), 2u);
  for (std::size_t k = 0; k < starts.size(); ++k) {
    // The cuts fall at bytes 1 and 32, right before a mip's 4-byte skip offset.
    Reader reader(std::span(w.data()).first(starts[k]), kTextureMipsBase);
    EXPECT_EQ(error_text(read_texture_mips(reader)), eof_text(kTextureMipsBase + starts[k], 4)) << k;
  }
  testing::expect_every_truncation_fails(w.data(), kTextureMipsBase, read_texture_mips);
}

}  // namespace
}  // namespace qv7::assets
