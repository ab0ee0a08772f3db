/*
 * Checks the decoders for polygon lists and level records by writing samples, decoding them and
 * comparing the results. Both formats open with two 32-bit words, a count that drives the reading
 * and a second one whose value must not matter. The writers' knobs falsify these words or report
 * where items start. The tests use that to probe the count limits and to cut the data between
 * items, where a shorter list must not pass for a complete one.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "assets/level.h"
#include "assets/polys.h"
#include "decode_checks.h"
#include "support/native_writer.h"

namespace qv7::assets {
namespace {

using testing::ByteVec;
using testing::ByteWriter;
using testing::eof_text;
using testing::error_text;

// A base other than zero shows that errors report absolute offsets and not positions within the
// buffer.
constexpr std::uint64_t kPolysLevelBase = 0x800;

// Each vertex is derived from its index, so a lost or reordered one breaks the comparison. The
// indices include negative values and one too large for 16 bits, and the flags have the top bit
// set.
Poly sample_poly(int vertices) {
  Poly p;
  p.vec3_a = {1, 2, 3};
  p.normal = {0, 0, 1};
  p.vec3_b = {4, 5, 6};
  p.vec3_c = {-7, -8, -9};
  for (int i = 0; i < vertices; ++i) p.vertices.push_back({float(i), float(2 * i), 0.5f});
  p.poly_flags = 0x80000001;
  p.index_a = 1;
  p.index_b = -200;
  p.index_c = -5;
  p.index_d = 70000;
  p.index_e = 0;
  p.float_a = 0.25f;
  return p;
}

// The polys cover both ends of the vertex range: none, and 64, the largest count accepted. The
// second count is deliberately absurd and must not affect the result.
TEST(Polys, RoundTrip) {
  const std::vector<Poly> polys = {sample_poly(3), sample_poly(0), sample_poly(1), sample_poly(2),
                                   sample_poly(64)};
  ByteWriter w;
  testing::write_polys(w, polys, {.second_count = 0xFFFFFFFF});
  auto decoded = testing::decode_all(w.data(), kPolysLevelBase, decode_polys);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(*decoded, polys);
  EXPECT_EQ((*decoded)[0].index_c, -5);  // widened with its sign
  testing::expect_every_truncation_fails(w.data(), kPolysLevelBase, decode_polys);

  // A count of zero, followed by a second word that disagrees with it.
  ByteVec empty = {0, 0, 0, 0, 9, 9, 9, 9};
  auto none = testing::decode_all(empty, kPolysLevelBase, decode_polys);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
}

TEST(Polys, BadCounts) {
  struct Case {
    std::uint32_t count;
    std::string text;
  };
  // The limit is 2^20. Refused counts are printed as signed 32-bit numbers, so 4294967295 appears
  // as -1. The accepted count gets past the 8 bytes of the two words and fails on the one-byte
  // start of the first poly's vertex count.
  const Case cases[] = {
      // The largest accepted count, with no data behind it, runs out at the first poly.
      {1048576, eof_text(kPolysLevelBase + 8, 1)},
      {1048577, "bad poly count 1048577"},
      {4294967295, "bad poly count -1"},
      {0x80000000, "bad poly count -2147483648"},
  };
  for (const auto& c : cases) {
    ByteWriter w;
    testing::write_polys(w, {}, {.count = c.count});
    Reader reader(w.data(), kPolysLevelBase);
    EXPECT_EQ(error_text(decode_polys(reader)), c.text) << c.count;
  }
}

TEST(Polys, BadVertexCounts) {
  // The last value is the smallest 32-bit integer, written as a subtraction because 2147483648
  // does not fit in an int.
  for (std::int32_t count : {65, -1, 1000, -2147483647 - 1}) {
    ByteWriter w;
    w.u32(1).u32(1);
    testing::write_poly(w, sample_poly(0), count);
    Reader reader(w.data(), kPolysLevelBase);
    EXPECT_EQ(error_text(decode_polys(reader)), fmt::format("bad poly vertex count {}", count));
  }
  ByteWriter w;
  w.u32(1).u32(0);
  testing::write_poly(w, sample_poly(2), 3);  // says three vertices, holds two
  Reader reader(w.data(), kPolysLevelBase);
  // The third vertex takes 12 of the 16 bytes of flags, indices and float; the flags
  // word takes the rest and the first index finds the end.
  EXPECT_EQ(error_text(decode_polys(reader)), eof_text(kPolysLevelBase + w.size(), 1));
}

TEST(Polys, TruncatedAfterEachPoly) {
  testing::ItemStarts starts;
  ByteWriter w;
  testing::write_polys(w, {sample_poly(3), sample_poly(4), sample_poly(1)}, {.starts = &starts});
  // The loop starts at 1 so that at least one whole poly precedes the cut. The count still says
  // three, so the decoder must report the missing poly and not return those it has.
  for (std::size_t k = 1; k < starts.size(); ++k) {
    Reader reader(std::span(w.data()).first(starts[k]), kPolysLevelBase);
    EXPECT_EQ(error_text(decode_polys(reader)), eof_text(kPolysLevelBase + starts[k], 1)) << k;
  }
}

LevelData sample_level() {
  LevelData level;
  level.actors = {0, 5, -3, 0, 200};
  level.texts = {"A", "b\xC3\xA9", "", "dd", {"x", "", "\xC3\xBF"}, 11, 12};
  level.model = 9;
  level.float_a = 1.5f;
  level.index_a = -7;
  // Runs from -800 to 700 in steps of 100, so both signs and zero occur and each slot has its own
  // value.
  for (int i = 0; i < 16; ++i) level.index_list[i] = i * 100 - 800;
  level.text_pairs = {{"k", "v"}, {"", "empty key"}};
  return level;
}

TEST(Level, RoundTrip) {
  const LevelData level = sample_level();
  ByteWriter w;
  testing::write_level(w, level, {.second_count = 12345});
  auto decoded = testing::decode_all(w.data(), kPolysLevelBase, decode_level);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(*decoded, level);
  testing::expect_every_truncation_fails(w.data(), kPolysLevelBase, decode_level);
}

// Written field by field so that the layout itself is tested, not just agreement between
// write_level and the decoder.
TEST(Level, EmptyListsAndUtf16Texts) {
  ByteWriter w;
  w.u32(0).u32(7);
  w.fstring_utf16("\xE2\x82\xAC uro").fstring_raw(0, {}).fstring("c").fstring("d");
  w.compact(0).u32(1).u32(2);
  w.compact(0).f32(0).compact(0);
  // These sixteen values have no count in front of them, unlike the lists, so all must be present
  // even in an empty level.
  for (int i = 0; i < 16; ++i) w.compact(0);
  w.compact(0);
  auto level = testing::decode_all(w.data(), kPolysLevelBase, decode_level);
  ASSERT_TRUE(level.ok());
  EXPECT_TRUE(level->actors.empty());
  // The text is stored as UTF-16 but comes back as UTF-8, where its first character takes three
  // bytes.
  EXPECT_EQ(level->texts.text_a, "\xE2\x82\xAC uro");
  EXPECT_EQ(level->texts.text_b, "");
  EXPECT_TRUE(level->texts.text_list.empty());
  EXPECT_TRUE(level->text_pairs.empty());
}

TEST(Level, BadCountsAndTruncation) {
  struct Case {
    const char* what;
    testing::LevelKnobs knobs;
    std::string text;
  };
  const Case cases[] = {
      // Every byte after the counts is taken as an actor until the data ends.
      {"largest accepted count, too little data", {.actor_count = 1048576}, ""},
      {"one past the largest", {.actor_count = 1048577}, "bad actor count 1048577"},
      {"all bits set", {.actor_count = 4294967295}, "bad actor count -1"},
  };
  LevelData level;
  level.actors = {1, 2, 3, 4, 5};
  level.texts = {"a", "", "", "", {}, 0, 0};
  for (const auto& c : cases) {
    ByteWriter w;
    testing::write_level(w, level, c.knobs);
    Reader reader(w.data(), kPolysLevelBase);
    // An empty text stands for running out at the end of the data, an offset known only after the
    // level has been written.
    const std::string want = c.text.empty() ? eof_text(kPolysLevelBase + w.size(), 1) : c.text;
    EXPECT_EQ(error_text(decode_level(reader)), want) << c.what;
  }

  testing::ItemStarts starts;
  ByteWriter w;
  testing::write_level(w, sample_level(), {.actor_starts = &starts});
  // As with the polys, a cut between two actors must fail at the cut, since the count still
  // promises five.
  for (std::size_t k = 1; k < starts.size(); ++k) {
    Reader reader(std::span(w.data()).first(starts[k]), kPolysLevelBase);
    EXPECT_EQ(error_text(decode_level(reader)), eof_text(kPolysLevelBase + starts[k], 1)) << k;
  }
}

}  // namespace
}  // namespace qv7::assets
