/*
 * Checks the readers for small shared records, such as colours, vectors and bounding boxes, and
 * for the counted arrays built from them. Bytes are written by hand or with ByteWriter and read
 * back through a Reader, whose position moves on with each call, so reads must follow the order of
 * the writes. Malformed input is checked by exact error text, including the absolute offset where
 * reading stopped.
 */
#include "assets/native_records.h"

#include <gtest/gtest.h>

#include <cmath>

#include "decode_checks.h"
#include "package/native_array.h"
#include "support/native_writer.h"

namespace qv7::assets {
namespace {

using testing::ByteVec;
using testing::ByteWriter;
using testing::eof_text;
using testing::error_text;

// Color declares its members blue first, as the designated initialisers in the other tests show,
// so copying the four stored bytes straight into it would swap red and blue.
TEST(NativeRecords, ColorIsStoredRedGreenBlueAlpha) {
  ByteVec bytes = {10, 20, 30, 40};
  Reader reader(bytes);
  auto c = read_color(reader);
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c->r, 10);
  EXPECT_EQ(c->g, 20);
  EXPECT_EQ(c->b, 30);
  EXPECT_EQ(c->a, 40);
}

TEST(NativeRecords, BoundingBoxValidityIsAnyNonZeroByte) {
  for (std::uint8_t flag : {0, 1, 2, 255}) {
    ByteWriter w;
    w.f32(1).f32(2).f32(3).f32(4).f32(5).f32(6).u8(flag);
    Reader reader(w.data());
    auto box = read_bounding_box(reader);
    ASSERT_TRUE(box.ok());
    EXPECT_EQ(box->min, (Vec3{1, 2, 3}));
    EXPECT_EQ(box->max, (Vec3{4, 5, 6}));
    EXPECT_EQ(box->is_valid, flag != 0);
    // Six floats of 4 bytes and the flag byte make 25.
    EXPECT_EQ(reader.pos(), 25u);
  }
}

// Each element is three times its index, so the last must be 69999 * 3 = 209997. Lost or shifted
// elements would change that value or the size.
TEST(NativeRecords, ArraysGrowPastTheReservation) {
  constexpr std::uint32_t kCount = 70000;
  ByteWriter w;
  w.compact(kCount);
  for (std::uint32_t i = 0; i < kCount; ++i) w.u32(i * 3);
  Reader reader(w.data());
  auto values = read_u32_array(reader);
  ASSERT_TRUE(values.ok()) << error_text(values);
  ASSERT_EQ(values->size(), kCount);
  EXPECT_EQ(values->back(), (kCount - 1) * 3);
}

// The five lists share one Reader, so a reader that takes too few or too many bytes also spoils
// the lists after it. The results are dereferenced only after all five are known to be ok.
TEST(NativeRecords, ArrayReadersRoundTrip) {
  ByteWriter w;
  testing::write_list(w, std::vector<Vec3>{{1, 2, 3}, {-4, 5.5f, 6}}, testing::write_vec3);
  testing::write_list(w, std::vector<Color>{{1, 2, 3, 4}}, testing::write_color);
  w.compact(3).compact(0).compact(-70).compact(100000);
  testing::write_list(w, std::vector<StaticMeshVertex>{{{1, 2, 3}, {4, 5, 6}}},
                      testing::write_vec3_pair);
  w.compact(0);  // an empty list at the very end
  Reader reader(w.data());
  auto vecs = read_vec3_array(reader);
  auto colors = read_color_array(reader);
  auto indices = package::read_compact_list(reader);
  auto pairs = read_vec3_pair_array(reader);
  auto empty = read_u32_array(reader);
  ASSERT_TRUE(vecs.ok() && colors.ok() && indices.ok() && pairs.ok() && empty.ok());
  EXPECT_EQ(*vecs, (std::vector<Vec3>{{1, 2, 3}, {-4, 5.5f, 6}}));
  EXPECT_EQ(*colors, (std::vector<Color>{{1, 2, 3, 4}}));
  EXPECT_EQ(*indices, (std::vector<std::int32_t>{0, -70, 100000}));
  EXPECT_EQ(pairs->at(0).normal, (Vec3{4, 5, 6}));
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(reader.remaining(), 0u);
}

// The three words are a NaN, positive infinity and negative infinity. The NaN needs isnan, because
// it compares unequal even to itself.
TEST(NativeRecords, FloatBitsAreNotChecked) {
  ByteWriter w;
  w.u32(0x7FC00001).u32(0x7F800000).u32(0xFF800000);
  Reader reader(w.data());
  auto v = read_vec3(reader);
  ASSERT_TRUE(v.ok());
  EXPECT_TRUE(std::isnan(v->x));
  EXPECT_TRUE(std::isinf(v->y) && v->y > 0);
  EXPECT_TRUE(std::isinf(v->z) && v->z < 0);
}

struct FailCase {
  const char* what;
  ByteVec bytes;
  std::string text;
};

// Each list is read from absolute offset 0x1000.
TEST(NativeRecords, MalformedArraysFailCleanly) {
  // The count and the number of floats are set separately, so the count can promise more than the
  // data holds.
  auto vec3s = [](int count, int floats) {
    ByteWriter w;
    w.compact(count);
    for (int i = 0; i < floats; ++i) w.f32(1);
    return w.take();
  };
  // Seven floats fill two vectors and the x of a third, so the read of its y fails 28 bytes after
  // the one-byte count. A count of 129 takes two bytes in compact form, which puts its error at
  // 0x1002, while -1 takes one. Byte 0x40 announces a further count byte that is not there.
  const FailCase cases[] = {
      {"2.5 of 3 vectors", vec3s(3, 7), eof_text(0x1000 + 1 + 28, 4)},
      {"no count", {}, eof_text(0x1000, 1)},
      {"negative count", vec3s(-1, 0), "bad array count -1 at 0x1001"},
      {"count beyond the plausible", vec3s(129, 0), "bad array count 129 at 0x1002"},
      {"truncated compact count", {0x40}, eof_text(0x1001, 1)},
  };
  for (const auto& c : cases) {
    Reader reader(c.bytes, 0x1000);
    EXPECT_EQ(error_text(read_vec3_array(reader)), c.text) << c.what;
  }
  // The count of 2 is followed by one whole colour and two stray bytes. A colour is read as a
  // single 4-byte item, so the error names its start at 0x1005, not the end of the data.
  ByteVec colors = {0x02, 1, 2, 3, 4, 5, 6};
  Reader reader(colors, 0x1000);
  EXPECT_EQ(error_text(read_color_array(reader)), eof_text(0x1005, 4));
  // All six floats are present and only the flag is missing, at 0x20 + 24 = 0x38.
  ByteVec box = ByteVec(24, 0);
  Reader box_reader(box, 0x20);
  EXPECT_EQ(error_text(read_bounding_box(box_reader)), eof_text(0x38, 1));
}

}  // namespace
}  // namespace qv7::assets
