/*
 * Feeds literal bytes to Reader and checks compact indices, fixed-width integers, array counts,
 * strings and lazy byte arrays, along with the text of PackageError. Most tests compare the
 * position as well as the value, because the next read starts wherever the last one stopped, after
 * a failure too. The final test reads back what ByteWriter wrote instead of bytes spelled out by
 * hand.
 */
#include "package/reader.h"

#include <gtest/gtest.h>

#include <vector>

#include <fmt/format.h>

namespace qv7::package {
namespace {

using ByteList = std::vector<std::uint8_t>;

struct CompactCase {
  ByteList bytes;
  std::int32_t value;
};

TEST(Reader, CompactIndexValues) {
  // The first byte holds a sign bit, a continuation bit and six value bits; later bytes hold a
  // continuation bit and seven value bits, shifted by 6, 13, 20 and 27. So 0x40 0x80 0x01 is 1 <<
  // 13 = 8192. Bits above the 32nd are dropped, which turns the last row into 0, and a negative
  // zero reads as 0.
  const CompactCase cases[] = {
      {{0x00}, 0},
      {{0x05}, 5},
      {{0x85}, -5},
      {{0x3F}, 63},
      {{0xBF}, -63},
      {{0x80}, 0},
      {{0x40, 0x01}, 64},
      {{0xC0, 0x01}, -64},
      {{0x7F, 0x7F}, 8191},
      {{0x40, 0x80, 0x01}, 8192},
      {{0x40, 0x80, 0x80, 0x80, 0x08}, 1073741824},
      {{0xC0, 0x80, 0x80, 0x80, 0x10}, -2147483647 - 1},
      {{0x40, 0x80, 0x80, 0x80, 0x60}, 0},
  };
  for (const auto& c : cases) {
    Reader r(c.bytes);
    auto v = r.read_compact_index();
    ASSERT_TRUE(v.ok()) << c.value;
    EXPECT_EQ(*v, c.value);
    EXPECT_EQ(r.pos(), c.bytes.size());
  }
}

struct FailCase {
  ByteList bytes;
  std::uint64_t base;
  std::string text;
  std::size_t pos_after;
};

TEST(Reader, CompactIndexFailures) {
  // Bytes are taken one at a time, so those before the failure stay consumed. A fifth byte that
  // still asks for another is refused without looking for a sixth.
  const FailCase cases[] = {
      {{0x7F}, 0, "unexpected end of data at 0x1 (needed 1 bytes)", 1},
      {{0x40}, 0, "unexpected end of data at 0x1 (needed 1 bytes)", 1},
      {{0x40, 0x80, 0x80, 0x80, 0x80}, 0, "compact index too long at 0x5", 5},
      {{0x40}, 0x200, "unexpected end of data at 0x201 (needed 1 bytes)", 1},
  };
  for (const auto& c : cases) {
    Reader r(c.bytes, c.base);
    auto v = r.read_compact_index();
    ASSERT_FALSE(v.ok());
    EXPECT_EQ(v.error().text(), c.text);
    EXPECT_EQ(r.pos(), c.pos_after);
  }
}

TEST(Reader, FixedReadsFailAtTheirStartWithFullSize) {
  ByteList bytes = {1, 2, 3, 4, 5};
  Reader r(bytes, 0x200);
  ASSERT_TRUE(r.read_u16().ok());
  // Three bytes are left and four are needed. The error gives the whole width, not the one missing
  // byte, and the reader does not move, so byte 3 is still next.
  auto v = r.read_u32();
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(v.error(), PackageError::eof(0x202, 4));
  EXPECT_EQ(r.pos(), 2u);
  EXPECT_EQ(*r.read_u8(), 3);
}

TEST(Reader, ArrayCountPlausibility) {
  struct Case {
    std::int32_t count;
    std::size_t left;
    bool ok;
  };
  // The rows fit a ceiling of eight elements per byte left, but no lower than 128: 100 bytes allow
  // 800 and 3 bytes still allow 128. Bytes of the count itself are not included, or 801 would
  // pass.
  const Case cases[] = {{128, 3, true}, {129, 3, false}, {800, 100, true},
                        {801, 100, false}, {-1, 100, false}};
  for (const auto& c : cases) {
    ByteList bytes;
    // Encode the count as a compact index by hand (two bytes fit all cases).
    const std::uint32_t mag = static_cast<std::uint32_t>(c.count < 0 ? -c.count : c.count);
    std::uint8_t b0 = static_cast<std::uint8_t>(mag & 0x3F);
    if (c.count < 0) b0 |= 0x80;
    if (mag > 0x3F) {
      // For 801 the low six bits are 33 and the second byte is 801 >> 6 = 12.
      bytes = {static_cast<std::uint8_t>(b0 | 0x40), static_cast<std::uint8_t>(mag >> 6)};
    } else {
      bytes = {b0};
    }
    const std::size_t header = bytes.size();
    ByteList padded(header + c.left, 0);
    std::copy(bytes.begin(), bytes.end(), padded.begin());
    Reader r(padded);
    auto n = r.read_array_count();
    EXPECT_EQ(n.ok(), c.ok) << c.count << " with " << c.left;
    if (!n.ok()) {
      EXPECT_EQ(n.error().text(), fmt::format("bad array count {} at {:#x}", c.count, header));
    }
  }
}

TEST(Reader, Strings) {
  struct Case {
    ByteList bytes;
    std::string text;
  };
  // The sign of the count picks the encoding: positive counts bytes, negative counts little-endian
  // UTF-16 units, and both come out as UTF-8. One closing zero is dropped if present, while an
  // inner zero stays. A lone surrogate becomes U+FFFD and a proper pair one four-byte character.
  const Case cases[] = {
      {{0x03, 'a', 'b', 0}, "ab"},
      {{0x02, 'a', 'b'}, "ab"},
      {{0x01, 0}, ""},
      {{0x00}, ""},
      {{0x83, 'h', 0, 'i', 0, 0, 0}, "hi"},
      {{0x01, 0xE9}, "\xC3\xA9"},
      {{0x81, 0x00, 0xD8}, "\xEF\xBF\xBD"},
      {{0x82, 0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"},
      {{0x03, 'a', 0, 'b'}, std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    Reader r(c.bytes);
    auto s = r.read_fstring();
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(*s, c.text);
  }
  ByteList short_utf16 = {0x82, 'h', 0};
  Reader r(short_utf16);
  auto s = r.read_fstring();
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), PackageError::eof(1, 4));
  // The count is consumed but the text is not: two units need four bytes from position 1.
  EXPECT_EQ(r.pos(), 1u);
}

TEST(Reader, LazyByteArray) {
  // The leading u32 says where the array ends: 4 bytes of offset, 1 of count and 2 of data make 7.
  ByteList good = {0x07, 0, 0, 0, 0x02, 0xAA, 0xBB};
  Reader ok_reader(good);
  auto bytes = ok_reader.read_lazy_byte_array();
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(bytes->size(), 2u);

  ByteList off = {0x08, 0, 0, 0, 0x02, 0xAA, 0xBB};
  Reader bad_reader(off);
  auto bad = bad_reader.read_lazy_byte_array();
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text(), "lazy byte array ends at 0x7, skip offset says 0x8");
  // The mismatch is found after the data has been read, so the reader stands at the true end.
  EXPECT_EQ(bad_reader.pos(), 7u);
}

TEST(PackageError, TextAndDebugForms) {
  EXPECT_EQ(PackageError::missing_package("foo").text(), "package not found: foo");
  EXPECT_EQ(PackageError::io("a/b.u", "No such file").text(), "a/b.u: No such file");
  EXPECT_EQ(PackageError::eof(0, 4).text(), "unexpected end of data at 0x0 (needed 4 bytes)");
  EXPECT_EQ(PackageError::eof(5, 1).debug(), "Eof { at: 5, need: 1 }");
  EXPECT_EQ(PackageError::format("x\"y").debug(), "Format(\"x\\\"y\")");
}

}  // namespace
}  // namespace qv7::package

#include "support/byte_writer.h"

namespace qv7::package {
namespace {

TEST(Reader, ReadsWhatTheTestWriterWrites) {
  const std::int32_t values[] = {0, 1, -1, 63, 64, -64, 8191, 8192, 1 << 20, 1 << 27,
                                 2147483647, -2147483647 - 1};
  for (std::int32_t v : values) {
    for (int width = 1; width <= 5; ++width) {
      testing::ByteWriter w;
      w.compact_width(v, width);
      Reader r(w.data());
      auto got = r.read_compact_index();
      // A width too small for v cannot hold it, so nothing is compared: 64 needs two bytes and
      // skips width 1. Wider forms than needed must still give v.
      if (static_cast<int>(testing::compact_bytes(v).size()) > width) continue;
      ASSERT_TRUE(got.ok()) << v << " width " << width;
      EXPECT_EQ(*got, v) << v << " width " << width;
      EXPECT_EQ(r.remaining(), 0u);
    }
  }
  testing::ByteWriter w;
  w.fstring("caf\xC3\xA9").fstring_utf16("\xE6\x97\xA5").lazy_bytes({1, 2, 3}, 0x100);
  // The base equals the offset handed to lazy_bytes, because the stored end is compared with base
  // plus position.
  Reader r(w.data(), 0x100);
  EXPECT_EQ(*r.read_fstring(), "caf\xC3\xA9");
  EXPECT_EQ(*r.read_fstring(), "\xE6\x97\xA5");
  auto lazy = r.read_lazy_byte_array();
  ASSERT_TRUE(lazy.ok());
  EXPECT_EQ(lazy->size(), 3u);
}

}  // namespace
}  // namespace qv7::package
