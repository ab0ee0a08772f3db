/*
 * Checks the decoder for BSP models by writing a model to bytes, decoding it and comparing the
 * two. The round trip covers a full model, an empty one and one with the largest allowed zone
 * count. Other tests alter counts, skip offsets or the data's length and expect a particular
 * error, usually with its offset. Those offsets include the base address given to the reader, so
 * writer and reader must be given the same base. The last test needs no decoding and checks how a
 * lightmap bitmap's bits are looked up.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "assets/bsp_model.h"
#include "decode_checks.h"
#include "mesh_checks.h"
#include "support/native_mesh_writer.h"

namespace qv7::assets {
namespace {

using testing::ByteVec;
using testing::ByteWriter;
using testing::eof_text;
using testing::error_text;
using testing::kNeedCompact;
using testing::kNeedWord;

// A base other than zero shows whether reported offsets include it; with zero, a position in the
// buffer and a full offset would look the same.
constexpr std::uint64_t kBspModelBase = 0xB000;

// Neighbouring fields get different values where possible, so a decoder that swaps two of them
// fails the comparison. The large positive and negative indices also exercise sign and width.
BspNode node(std::int32_t surface, std::int32_t back, std::int32_t front) {
  BspNode n;
  n.plane = {0, 0, 1, 64};
  n.mask_a = 0x8000000000000001ull;
  n.byte_a = 3;
  n.index_a = -1;
  n.surface = surface;
  n.back = back;
  n.front = front;
  n.index_b = 100000;
  n.index_c = 0;
  n.index_d = -100000;
  n.vec4_a = {1, 2, 3, 4};
  n.floats_a = {5, 6, 7, 8};
  n.zone0 = 1;
  n.zone1 = 0;
  n.vertex_count = 4;
  n.word_a = 9;
  n.word_b = 10;
  n.section = 0;
  n.first_vertex = 0;
  n.word_c = 11;
  return n;
}

// Fills every list and mixes in values that point nowhere, such as a first vertex of -5 and a zone
// actor of -3. The decoder has to return them unchanged, as it does not check indices against the
// lists they refer to. The default section and page cover empty elements that follow full ones.
BspModel sample_model() {
  BspModel m;
  m.bounding_box = {{-512, -512, -512}, {512, 512, 512}, true};
  m.bounding_sphere = {0, 0, 0, 900};
  m.vectors = {{0, 0, 1}, {1, 0, 0}};
  m.points = {{0, 0, 0}, {128, 0, 0}};
  BspNode drawless = node(7, -1, -1);  // surface past the list, no children
  drawless.vertex_count = 2;
  drawless.section = -1;
  drawless.first_vertex = -5;
  m.nodes = {node(0, 1, -1), drawless};
  BspSurface s;
  s.index_a = 1;
  s.flags = kPolyFlagNoLightmap | kPolyFlagNotSolid;
  s.index_b = 2;
  s.normal = 0;
  s.index_c = 3;
  s.index_d = -4;
  s.index_e = 5;
  s.index_f = 6;
  s.plane = {0, 0, 1, 64};
  s.scale = 32;
  m.surfaces = {s};
  m.verts = {{0, 1}, {-1, 70}};
  m.word_a = 0xAB;
  m.zones = {{0, 0, 0, 0}, {-3, ~0ull, 1, 0.5f}};
  m.polys = 4;
  m.bounds = {{{0, 0, 0}, {1, 1, 1}, false}};
  m.word_list = {1, 2};
  m.leaves = {{1, -1, 2, 0xFF}};
  m.lights = {3, 9};
  m.word_b = 12;
  m.word_c = 13;
  BspSection sec;
  sec.vertices = {{{0, 0, 0}, {0, 0}, {0.1f, 0.2f}, {0, 0, 1}},
                  {{1, 0, 0}, {1, 0}, {0.3f, 0.2f}, {0, 0, 1}},
                  {{1, 1, 0}, {1, 1}, {0.3f, 0.4f}, {0, 0, 1}}};
  sec.word_a = 1;
  sec.material = -7;
  sec.word_b = 2;
  sec.poly_flags = kPolyFlagInvisible;
  sec.page = -1;
  m.sections = {sec, BspSection{}};
  ModelLightmap lm;
  lm.flags = 1;
  lm.surface = 0;
  lm.index_a = 2;
  lm.offset = {16, 32};
  lm.size = {10, 3};
  // Numbering the elements makes a transposed or shifted matrix show up.
  for (std::size_t i = 0; i < lm.matrix.size(); ++i) lm.matrix[i] = static_cast<float>(i);
  lm.base = {128, -64, 32};
  lm.axis_x = {8, 0, 0};
  lm.axis_y = {0, 8, 0};
  // Rows 10 bits wide take 2 bytes, so the two rows need the 4 bytes given. The second bitmap is
  // wholly empty.
  lm.bitmaps = {{4, {0x81, 0x02, 0xFF, 0x00}, {10, 2}, 2, {0, 1}, {9, 2}}, {0, {}, {0, 0}, 0, {}, {}}};
  lm.byte_a = 5;
  lm.word_a = 6;
  m.lightmaps = {lm};
  LightmapPage page;
  page.lead = 1;
  page.lightmaps = {0, -1, 5};
  page.mask_a = 7;
  page.word_a = 8;
  // These are the lengths of the page's two byte blocks, not their contents; the second block is
  // empty.
  page.data = {5, 0};
  page.trailer = {9, 0.5f, -2, -3};
  m.pages = {page, LightmapPage{}};
  return m;
}

PResult<BspModel> decode_bsp(Reader& reader) { return decode_model(reader); }

TEST(BspModel, RoundTrip) {
  const BspModel model = sample_model();
  testing::ItemStarts items;
  ByteWriter w;
  testing::write_bsp_model(w, model, kBspModelBase, {.items = &items});
  auto decoded = testing::decode_all(w.data(), kBspModelBase, decode_bsp);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(*decoded, model);
  EXPECT_EQ(decoded->sections[0].vertices[2].normal(), (Vec3{0, 0, 1}));
  testing::expect_every_truncation_fails(w.data(), kBspModelBase, decode_bsp);
  // One entry per item the writer recorded, in writing order: the size of the first read that
  // fails when the data stop just before that item. Adding or moving a field in the format means
  // changing this list in step.
  const std::vector<std::uint64_t> needs = {
      kNeedWord,    kNeedWord,    kNeedCompact, kNeedCompact, kNeedCompact,
      kNeedCompact, kNeedCompact, kNeedWord,    kNeedWord,    kNeedCompact,
      kNeedCompact, kNeedCompact, kNeedCompact, kNeedCompact, kNeedWord,
      kNeedWord,    kNeedCompact, kNeedCompact, kNeedCompact};
  testing::expect_cut_before_each_item(w.data(), kBspModelBase, items, needs, decode_bsp);

  // Bytes after the last page are left unread.
  ByteVec padded = w.data();
  // The reader must stop right after the model, so the three extra bytes are still there for
  // whoever reads next.
  padded.insert(padded.end(), {1, 2, 3});
  Reader reader(padded, kBspModelBase);
  ASSERT_TRUE(decode_model(reader).ok());
  EXPECT_EQ(reader.remaining(), 3u);
}

TEST(BspModel, EmptyModelKeepsItsFixedFields) {
  BspModel model;
  model.bounding_sphere = {1, 2, 3, 4};
  model.word_a = 1;
  model.polys = -1;
  model.word_b = 2;
  model.word_c = 3;
  ByteWriter w;
  testing::write_bsp_model(w, model, kBspModelBase);
  auto decoded = testing::decode_all(w.data(), kBspModelBase, decode_bsp);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(*decoded, model);
}

// Exactly 64 zones are accepted, and numbering the actors proves that the last one, 63, is really
// read.
TEST(BspModel, ZoneCountLimit) {
  BspModel model;
  model.zones.resize(kMaxBspZones);
  for (std::size_t i = 0; i < model.zones.size(); ++i) model.zones[i].actor = static_cast<std::int32_t>(i);
  ByteWriter full;
  testing::write_bsp_model(full, model, kBspModelBase);
  auto decoded = testing::decode_all(full.data(), kBspModelBase, decode_bsp);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded->zones.size(), 64u);
  EXPECT_EQ(decoded->zones[63].actor, 63);

  // Only the stored count is changed. The second value is reported as 4294967295, so the count is
  // treated as unsigned and refused by the limit rather than as a negative number.
  for (std::uint32_t count : {65u, 0xFFFFFFFFu}) {
    ByteWriter w;
    testing::write_bsp_model(w, model, kBspModelBase, {.zone_count = count});
    Reader reader(w.data(), kBspModelBase);
    EXPECT_EQ(error_text(decode_model(reader)), fmt::format("bad zone count {}", count));
  }
}

// The decoded page keeps just the block lengths. The decoder still compares where each block
// really ends with the skip offset stored in the data, and a difference of one byte is an error.
TEST(BspModel, PageByteBlocksAreCheckedNotCopied) {
  BspModel model;
  LightmapPage page;
  page.data = {1'000'000, 2};
  model.pages = {page};
  testing::ItemStarts ends;
  ByteWriter w;
  testing::write_bsp_model(w, model, kBspModelBase, {.page_data_ends = &ends});
  auto decoded = testing::decode_all(w.data(), kBspModelBase, decode_bsp);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded->pages[0].data, (std::array<std::uint64_t, 2>{1'000'000, 2}));

  ByteWriter bad;
  testing::write_bsp_model(bad, model, kBspModelBase, {.page_skip_error = -1});
  Reader reader(bad.data(), kBspModelBase);
  // The recorded end is relative to the buffer, so the base is added to get the offset the error
  // reports.
  const std::uint64_t end = kBspModelBase + ends[0];
  EXPECT_EQ(error_text(decode_model(reader)),
            fmt::format("lazy byte array ends at {:#x}, skip offset says {:#x}", end, end - 1));

  // Data that ends inside the last page's trailer.
  Reader cut(std::span(w.data()).first(w.size() - 2), kBspModelBase);
  // With 2 bytes removed, the last 4-byte value still starts at size - 4 but has only 2 bytes
  // left, so the error names that start and a need of 4.
  EXPECT_EQ(error_text(decode_model(cut)), eof_text(kBspModelBase + w.size() - 4, 4));
}

TEST(BspModel, LyingCountsFailAtTheirOffsets) {
  BspModel model = sample_model();
  ByteWriter w;
  testing::write_bsp_model(w, model, kBspModelBase);
  // A node list claiming more nodes than the data holds.
  ByteVec bytes = w.take();
  // Offset of the node count: a 25-byte box (six floats and a flag), a 16-byte sphere, then two
  // lists of a one-byte count and two 12-byte vectors, 91 in all. It has to follow any change to
  // the sample's vectors or points.
  const std::size_t nodes_at = 25 + 16 + (1 + 24) + (1 + 24);
  bytes[nodes_at] = 0x3F;
  Reader reader(bytes, kBspModelBase);
  auto result = decode_model(reader);
  ASSERT_FALSE(result.ok());
  EXPECT_NE(std::get_if<package::PackageError::Eof>(&result.error().kind), nullptr)
      << result.error().text();
  bytes[nodes_at] = 0x81;  // -1
  Reader negative(bytes, kBspModelBase);
  // The offset reported is the one just after the count byte, hence the + 1.
  EXPECT_EQ(error_text(decode_model(negative)),
            fmt::format("bad array count -1 at {:#x}", kBspModelBase + nodes_at + 1));
}

// A point is first made relative to min; its bit is then bit dx % 8 of byte dy * stride + dx / 8.
// For (10, 2) that gives dx 8 and dy 1, so byte 2 + 1 = 3, bit 0, which is set in 0x01.
TEST(LightmapBitmap, BitsAreRowMajorLeastSignificantFirst) {
  LightmapBitmap b;
  b.min = {2, 1};
  b.size = {10, 2};
  b.word_a = 2;  // bytes per row
  b.bits = {0x81, 0x02, 0x00, 0x01};
  struct Case {
    std::int32_t x, y;
    bool reached;
  };
  const Case cases[] = {
      {2, 1, true},    // dx 0: bit 0 of byte 0
      {9, 1, true},    // dx 7: bit 7 of byte 0
      {3, 1, false},   // dx 1
      {11, 1, true},   // dx 9: bit 1 of byte 1
      {2, 2, false},   // row 1 starts at byte 2
      {10, 2, true},   // dx 8, dy 1: bit 0 of byte 3
      {1, 1, false},   // left of the rectangle
      {12, 1, false},  // dx 10: past its width
      {2, 3, false},   // past its height
  };
  for (const Case& c : cases) EXPECT_EQ(b.reaches(c.x, c.y), c.reached) << c.x << "," << c.y;

  b.bits = {0xFF};  // the second row's bytes are missing
  EXPECT_TRUE(b.reaches(2, 1));
  EXPECT_FALSE(b.reaches(2, 2));
  b.word_a = 0xFFFFFFFF;  // a negative stride counts as 0: every row reads row 0
  EXPECT_TRUE(b.reaches(2, 2));
  b.size = {0x80000000u, 2};  // a negative width covers nothing
  EXPECT_FALSE(b.reaches(2, 1));
  b.size = {10, 2};
  b.word_a = 0x7FFFFFFF;
  // The distance from the lowest to the highest 32-bit value is 4294967295, which would wrap to -1
  // in 32 bits. It has to count as past the width of 10 before the huge stride is used to find a
  // byte.
  b.min = {0x80000000u, 0x80000000u};
  EXPECT_FALSE(b.reaches(INT32_MAX, INT32_MAX));
}

}  // namespace
}  // namespace qv7::assets
