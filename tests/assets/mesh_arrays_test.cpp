/*
 * Checks the readers for the arrays that mesh data is built from: lazy arrays, which store the
 * absolute offset of their own end, and counted lists of fixed-size records. Test bytes come from
 * the matching writers or are laid out by hand, and are read at a base that is not zero, so mixing
 * up relative and absolute positions shows. The error cases compare the whole text, including
 * which position is named and how many bytes were needed.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "assets/lazy_array.h"
#include "assets/mesh_arrays.h"
#include "decode_checks.h"
#include "support/native_mesh_writer.h"

namespace qv7::assets {
namespace {

using testing::ByteVec;
using testing::ByteWriter;
using testing::eof_text;
using testing::error_text;

constexpr std::uint64_t kMeshArraysBase = 0x4000;

PResult<std::vector<std::uint16_t>> read_lazy_u16s(Reader& reader) {
  return read_lazy_array(reader, [](Reader& r) { return r.read_u16(); });
}

// Builds a lazy array of 16-bit values after `lead` zero bytes. skip_error is added to the correct
// skip offset, so 0 gives a valid array and any other value a wrong end.
ByteVec lazy_u16s(const std::vector<std::uint16_t>& values, std::int64_t skip_error,
                  std::size_t lead = 0) {
  ByteWriter w;
  w.zeros(lead);
  testing::write_lazy_list(w, values, [](ByteWriter& o, std::uint16_t v) { o.u16(v); }, kMeshArraysBase,
                           skip_error);
  return w.take();
}

TEST(LazyArray, SkipOffsetMustBeTheAbsoluteEnd) {
  const std::vector<std::uint16_t> values = {1, 0xFFFF, 7};
  ByteVec good = lazy_u16s(values, 0, 3);
  Reader reader(good, kMeshArraysBase);
  // The three lead bytes move the array away from the base. Its end is 0x4000 + 3 + 4 + 1 + 6 =
  // 0x400E, and the skip offset has to say exactly that.
  reader.set_pos(3);
  auto decoded = read_lazy_u16s(reader);
  ASSERT_TRUE(decoded.ok()) << error_text(decoded);
  EXPECT_EQ(*decoded, values);
  EXPECT_EQ(reader.pos(), good.size());

  // An empty array ends right after its count.
  ByteVec empty = lazy_u16s({}, 0);
  // The skip offset is 0x4005 in little-endian order, 4 bytes for itself and 1 for the count,
  // followed by the count of 0.
  EXPECT_EQ(empty, (ByteVec{0x05, 0x40, 0, 0, 0}));
  auto none = testing::decode_all(empty, kMeshArraysBase, read_lazy_u16s);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());

  // Every element read fine, and still the list fails: both positions in hex.
  const std::uint64_t end = kMeshArraysBase + 4 + 1 + 6;
  struct Case {
    std::int64_t error;
    std::string text;
  };
  const Case cases[] = {
      {1, fmt::format("lazy array ends at {:#x}, skip offset says {:#x}", end, end + 1)},
      {-1, fmt::format("lazy array ends at {:#x}, skip offset says {:#x}", end, end - 1)},
      {-static_cast<std::int64_t>(end) - 2,
       fmt::format("lazy array ends at {:#x}, skip offset says 0xfffffffffffffffe", end)},
  };
  for (const Case& c : cases) {
    ByteVec bad = lazy_u16s(values, c.error);
    Reader r(bad, kMeshArraysBase);
    EXPECT_EQ(error_text(read_lazy_u16s(r)), c.text) << c.error;
  }
  testing::expect_every_truncation_fails(good, kMeshArraysBase, [](Reader& r) {
    // A cut can leave fewer than the three lead bytes, so the start is clamped to what is there.
    r.set_pos(std::min<std::size_t>(3, r.remaining()));
    return read_lazy_u16s(r);
  });
}

TEST(LazyArray, ElementErrorsComeFirst) {
  ByteWriter w;
  w.i32(0).compact(2).u16(5);  // the skip offset is wrong too, but the data ends first
  Reader reader(w.data(), kMeshArraysBase);
  // Four bytes of offset, one of count and one whole value put the missing second value at base +
  // 7.
  EXPECT_EQ(error_text(read_lazy_u16s(reader)), eof_text(kMeshArraysBase + 7, 2));
  ByteWriter neg;
  neg.i32(0).compact(-3);
  Reader r(neg.data(), kMeshArraysBase);
  EXPECT_EQ(error_text(read_lazy_u16s(r)), fmt::format("bad array count -3 at {:#x}", kMeshArraysBase + 5));
}

TEST(MeshArrays, FixedRecordsRoundTrip) {
  ByteWriter w;
  testing::write_list(w, std::vector<MeshWedge>{{7, 0.25f, -1}, {0xFFFF, 0, 2}},
                      testing::write_wedge);
  testing::write_list(w, std::vector<U16x4>{{1, 2, 3, 4}}, testing::write_u16x4);
  testing::write_list(w, std::vector<U16x9>{{1, 2, 3, 4, 5, 6, 7, 8, 9}}, testing::write_u16x9);
  testing::write_index_buffer(w, {3, 2, 1}, 0xABCDEF01);
  testing::write_byte_blocks(w, ByteBlocks{4, {1, 2, 3, 4, 5, 6, 7, 8}});
  // In each group the 1 is the count byte. The rest is two wedges of 10 bytes, one record of 8,
  // one of 18, three indices with their 4-byte trailing word, and two blocks of 4.
  EXPECT_EQ(w.size(), (1 + 20) + (1 + 8) + (1 + 18) + (1 + 6 + 4) + (1 + 8));
  // The expectations sit inside the reader, which also runs on cut data below. They still hold
  // there, because QV7_TRY returns at the first failed read and a check is reached only after its
  // own array was read whole. The 0 is just a value for the result type.
  auto read_all = [](Reader& r) -> PResult<int> {
    QV7_TRY(auto wedges, read_wedges(r));
    EXPECT_EQ(wedges, (std::vector<MeshWedge>{{7, 0.25f, -1}, {0xFFFF, 0, 2}}));
    QV7_TRY(auto quads, read_u16x4_array(r));
    EXPECT_EQ(quads, (std::vector<U16x4>{{1, 2, 3, 4}}));
    QV7_TRY(auto nines, read_u16x9_array(r));
    EXPECT_EQ(nines[0][8], 9);
    QV7_TRY(auto indices, read_index_buffer(r));
    EXPECT_EQ(indices, (std::vector<std::uint16_t>{3, 2, 1}));
    // The data stores the number of blocks but not their size, so the caller must pass the same 4
    // that was written. Block 1 then starts at the fifth byte, whose value is 5.
    QV7_TRY(auto blocks, read_byte_block_array(r, 4));
    EXPECT_EQ(blocks.count(), 2u);
    EXPECT_EQ(blocks.block(1)[0], 5);
    return 0;
  };
  ASSERT_TRUE(testing::decode_all(w.data(), kMeshArraysBase, read_all).ok());
  testing::expect_every_truncation_fails(w.data(), kMeshArraysBase, read_all);
}

TEST(MeshArrays, IndexBufferNeedsItsTrailingWord) {
  ByteWriter w;
  w.compact(1).u16(9).u16(0);  // two of the four bytes of the word
  Reader reader(w.data(), kMeshArraysBase);
  // The count and one index take 3 bytes. The word is then asked for as a whole, so the error
  // names 4 bytes at base + 3 although two of them are present.
  EXPECT_EQ(error_text(read_index_buffer(reader)), eof_text(kMeshArraysBase + 3, 4));
  ByteWriter blocks;
  // Two blocks of 20 bytes are promised and the second is one byte short. It starts at 1 + 20 =
  // 21, and the error names that start and the full 20 bytes, so a block is read in one piece.
  blocks.compact(2).zeros(20 + 19);
  Reader r(blocks.data(), kMeshArraysBase);
  EXPECT_EQ(error_text(read_byte_block_array(r, kStaticMeshRawBlockSize)),
            eof_text(kMeshArraysBase + 21, 20));
}

}  // namespace
}  // namespace qv7::assets
