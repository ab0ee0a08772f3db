/*
 * Round-trips terrain and collision records through a test writer and the decoders, then damages
 * the bytes and checks the exact error text. A test fills a data struct, serialises it into a
 * ByteWriter, decodes the buffer and compares the result with the struct. The failing cases write
 * a false count or hand the reader a shortened span, cut at item offsets that the writer recorded.
 * Those offsets count from the start of the buffer while errors name file positions, so
 * kTerrainVolumeBase is added before the two are compared.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "assets/convex_volume.h"
#include "assets/terrain.h"
#include "decode_checks.h"
#include "support/native_writer.h"

namespace qv7::assets {
namespace {

using testing::ByteVec;
using testing::ByteWriter;
using testing::eof_text;
using testing::error_text;

// The base is not zero, so an error that gave a buffer offset instead of a file position would
// fail the text comparisons.
constexpr std::uint64_t kTerrainVolumeBase = 0x3000;

// Twelve different values, such as 1 to 12 for count_up(1), make swapped or shifted floats break
// the equality check.
Float12 count_up(float from) {
  Float12 f;
  for (float& v : f) v = from++;
  return f;
}

// Callers step the start by 10, so two matrices of one sample differ at the same position although
// their ranges overlap (0 to 15, then 10 to 25).
Matrix16 matrix_from(float from) {
  Matrix16 m;
  for (float& v : m) v = from++;
  return m;
}

TEST(Terrain, InfoRoundTrip) {
  TerrainInfoData info;
  info.refs = {3, -1, 0};
  info.vertices = {{0, 0, 1}, {1, 0, 2}, {0, 1, 3}, {1, 1, 4}, {2, 2, 2}};
  info.word_a = 0xAAAA5555;
  info.word_b = 7;
  info.vec3_pairs = {{{1, 2, 3}, {0, 0, 1}}};
  info.float12_a = count_up(1);
  info.float12_b = count_up(-6);
  info.grid_width = 2;
  info.grid_height = 3;  // more than the vertices hold: kept as stored
  info.colors = {{.b = 3, .g = 2, .r = 1, .a = 4}};
  ByteWriter w;
  testing::write_terrain_info(w, info);
  auto decoded = testing::decode_all(w.data(), kTerrainVolumeBase, decode_terrain_info);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(*decoded, info);
  testing::expect_every_truncation_fails(w.data(), kTerrainVolumeBase, decode_terrain_info);

  ByteWriter empty;
  testing::write_terrain_info(empty, TerrainInfoData{});
  auto none = testing::decode_all(empty.data(), kTerrainVolumeBase, decode_terrain_info);
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, TerrainInfoData{});
}

TEST(Terrain, SectorRoundTrip) {
  TerrainSectorData sector;
  sector.index_a = -9;
  sector.word_a = 1;
  sector.word_b = 2;
  sector.word_c = 3;
  sector.word_d = 0xFFFFFFFF;
  sector.bounding_box = {{-1, -2, -3}, {1, 2, 3}, true};
  // Covers a light with several bytes, one with a negative index and no bytes, and one holding the
  // largest byte value.
  sector.lights = {{12, {1, 2, 3}}, {-4, {}}, {0, {255}}};
  ByteWriter w;
  testing::write_terrain_sector(w, sector);
  auto decoded = testing::decode_all(w.data(), kTerrainVolumeBase, decode_terrain_sector);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(*decoded, sector);
  testing::expect_every_truncation_fails(w.data(), kTerrainVolumeBase, decode_terrain_sector);

  sector.lights.clear();
  ByteWriter dark;
  testing::write_terrain_sector(dark, sector);
  ByteVec bytes = dark.take();
  // Index -9 takes one byte, the four words 16 and the two box corners 24, so byte 41 is the
  // validity flag. The value 7 tells a test for non-zero from a comparison with 1.
  bytes[1 + 16 + 24] = 7;  // any non-zero validity byte is true
  auto unlit = testing::decode_all(bytes, kTerrainVolumeBase, decode_terrain_sector);
  ASSERT_TRUE(unlit.ok());
  EXPECT_TRUE(unlit->lights.empty());
  EXPECT_TRUE(unlit->bounding_box.is_valid);
}

TEST(Terrain, SectorLightsThatLie) {
  TerrainSectorData sector;
  sector.lights = {{1, {1, 2}}, {2, {3}}};
  testing::ItemStarts starts;
  ByteWriter w;
  // The list claims three lights but holds two, so the decoder reaches the end of the buffer when
  // it asks for the first byte of the third.
  testing::write_terrain_sector(w, sector, {.count = 3, .starts = &starts});
  Reader reader(w.data(), kTerrainVolumeBase);
  EXPECT_EQ(error_text(decode_terrain_sector(reader)), eof_text(kTerrainVolumeBase + w.size(), 1));
  Reader cut(std::span(w.data()).first(starts[1] + 2), kTerrainVolumeBase);  // light 2: index and count, no byte
  EXPECT_EQ(error_text(decode_terrain_sector(cut)), eof_text(kTerrainVolumeBase + starts[1] + 2, 1));
  ByteWriter negative;
  testing::write_terrain_sector(negative, sector, {.count = -5});
  Reader neg(negative.data(), kTerrainVolumeBase);
  // The count is the byte at offset 42, after index, words and box. The error names the position
  // just past it, offset 43.
  EXPECT_EQ(error_text(decode_terrain_sector(neg)),
            fmt::format("bad array count -5 at {:#x}", kTerrainVolumeBase + 1 + 16 + 25 + 1));
}

ConvexVolumeData sample_volume() {
  ConvexVolumeData v;
  v.bounding_box = {{0, 0, 0}, {1, 1, 1}, true};
  v.bounding_sphere = {0.5f, 0.5f, 0.5f, 0.87f};
  // The second face has no vertices, and box_b below is marked invalid while bounding_box is
  // valid, so both flag values go through the round trip.
  v.faces = {{{0, 0, 1, 1}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}}}, {{0, 0, -1, 0}, {}}};
  v.quad_list = {{1, 2, 3, 4}, {0xFFFFFFFF, 0, 0, 9}};
  v.box_b = {{-1, -1, -1}, {2, 2, 2}, false};
  return v;
}

TEST(ConvexVolume, RoundTrip) {
  const ConvexVolumeData volume = sample_volume();
  ByteWriter w;
  testing::write_convex_volume(w, volume);
  auto decoded = testing::decode_all(w.data(), kTerrainVolumeBase, decode_convex_volume);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(*decoded, volume);
  EXPECT_TRUE(decoded->faces[1].vertices.empty());
  EXPECT_FALSE(decoded->box_b.is_valid);
  testing::expect_every_truncation_fails(w.data(), kTerrainVolumeBase, decode_convex_volume);
}

TEST(ConvexVolume, TruncatedAfterEachFace) {
  testing::ItemStarts starts;
  ByteWriter w;
  testing::write_convex_volume(w, sample_volume(), {.starts = &starts});
  ASSERT_EQ(starts.size(), 2u);
  for (std::size_t k = 0; k < starts.size(); ++k) {
    // The span ends exactly where face k starts, so the decoder fails on the first float of that
    // face and asks for 4 bytes.
    Reader reader(std::span(w.data()).first(starts[k]), kTerrainVolumeBase);
    EXPECT_EQ(error_text(decode_convex_volume(reader)), eof_text(kTerrainVolumeBase + starts[k], 4)) << k;
  }
}

TEST(KMeshProps, RoundTripAndShapeCounts) {
  KMeshPropsData props;
  props.floats_a = {1, 2, 3, 4, 5, 6};
  props.vec3_a = {7, 8, 9};
  props.spheres = {{matrix_from(0), 2.5f}};
  props.boxes = {{matrix_from(10), {1, 2, 3}}, {matrix_from(20), {4, 5, 6}}};
  props.cylinders = {{matrix_from(30), {0.5f, 8}}};
  // A convex takes 64 bytes of matrix, one byte of vertex count and 12 bytes a vertex: 89 for the
  // first and 65 for the second, which has none.
  props.convexes = {{matrix_from(40), {{1, 1, 1}, {2, 2, 2}}}, {matrix_from(50), {}}};
  ByteWriter w;
  testing::write_kmesh_props(w, props);
  // Element sizes on disk: 68, 76, 72 and 64 plus the vertex list.
  EXPECT_EQ(w.size(), 24 + 12 + (1 + 68) + (1 + 2 * 76) + (1 + 72) + (1 + 2 * 64 + 1 + 24 + 1));
  auto decoded = testing::decode_all(w.data(), kTerrainVolumeBase, decode_kmesh_props);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(*decoded, props);
  // The text names boxes first. Spheres and boxes have different counts here, so swapping the two
  // would show.
  EXPECT_EQ(describe_shape_counts(*decoded), "boxes 2 spheres 1 cylinders 1 convexes 2");
  testing::expect_every_truncation_fails(w.data(), kTerrainVolumeBase, decode_kmesh_props);

  ByteWriter empty;
  testing::write_kmesh_props(empty, KMeshPropsData{});
  auto none = testing::decode_all(empty.data(), kTerrainVolumeBase, decode_kmesh_props);
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(describe_shape_counts(*none), "boxes 0 spheres 0 cylinders 0 convexes 0");
}

}  // namespace
}  // namespace qv7::assets
