/*
 * Checks the decoders for static meshes and their instances by round trips, by truncation at every
 * byte and by deliberately wrong counts and offsets. The writer takes the same base address as the
 * Reader because the mesh holds a lazy array with a stored absolute end offset. It can also record
 * where items start and where the lazy array ends, and the tests build their expected errors from
 * those positions.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "assets/static_mesh.h"
#include "decode_checks.h"
#include "mesh_checks.h"
#include "support/native_mesh_writer.h"

namespace qv7::assets {
namespace {

using testing::ByteVec;
using testing::ByteWriter;
using testing::error_text;
using testing::kNeedCompact;
using testing::kNeedWord;

constexpr std::uint64_t kStaticMeshBase = 0x9000;

// The channel number is part of each UV pair, so swapped channels do not compare equal. Up to 8
// channels are valid, and the tests also use 0.
RawTriangle raw_triangle(std::size_t channels) {
  RawTriangle t;
  t.corners = {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}};
  for (std::size_t i = 0; i < channels; ++i) {
    const float f = static_cast<float>(i);
    t.uv_channels.push_back({UvPair{f, 0}, UvPair{0, f}, UvPair{f, f}});
  }
  t.corner_colors = {Color{.b = 1, .g = 2, .r = 3, .a = 4}, Color{}, Color{.a = 255}};
  t.aux = {5, 6};
  return t;
}

// The lists have unrelated lengths, such as three vertices but one colour, and collision_model is
// negative. The decoder must return such values as stored, without checking one field against
// another.
StaticMeshData sample_static_mesh() {
  StaticMeshData m;
  m.bounding_box = {{0, 0, 0}, {1, 1, 1}, true};
  m.bounding_sphere = {0.5f, 0.5f, 0.5f, 1};
  m.sections = {{1, 0, 2, 3, 4, 1}, {0, 3, 0, 0, 0, 100}};  // the second runs past `indices`
  m.mesh_box = {{-1, -1, -1}, {2, 2, 2}, false};
  m.vertices = {{{0, 0, 0}, {0, 0, 1}}, {{1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 1}}};
  m.colors = {{.b = 10, .g = 20, .r = 30, .a = 40}};
  m.alt_colors = {{}, {.a = 1}};
  m.uv_streams = {{{{0, 0}, {1, 0}, {0, 1}}, {7, 8}}, {{}, {0, 0}}};
  m.indices = {0, 1, 2};
  m.alt_indices = {2, 1, 0, 0};
  m.collision_model = -2;
  m.collision_triangles = {{0, 1, 2, 9}};
  m.raw_blocks = {kStaticMeshRawBlockSize, ByteVec(40, 0x33)};
  m.aux_vector = {1, 2, 3};
  // Zero, eight and two channels cover both ends of the accepted range and vary the size of
  // neighbouring triangles.
  m.raw_triangles = {raw_triangle(0), raw_triangle(8), raw_triangle(2)};
  m.aux_word = 0xFEED;
  m.physics_props = 12;
  m.tail_word = 0xFFFFFFFF;
  return m;
}

PResult<StaticMeshData> decode_mesh(Reader& reader) { return decode_static_mesh(reader); }

TEST(StaticMesh, RoundTrip) {
  const StaticMeshData mesh = sample_static_mesh();
  testing::ItemStarts items;
  ByteWriter w;
  testing::write_static_mesh(w, mesh, kStaticMeshBase, {.mesh = {.items = &items}});
  auto decoded = testing::decode_all(w.data(), kStaticMeshBase, decode_mesh);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(*decoded, mesh);
  testing::expect_every_truncation_fails(w.data(), kStaticMeshBase, decode_mesh);
  // The dropped words after the vertices, colours and index lists must be there.
  const std::vector<std::uint64_t> needs = {
      kNeedWord,    kNeedWord,    kNeedCompact, kNeedWord, kNeedCompact, kNeedWord, kNeedCompact,
      kNeedWord,    kNeedCompact, kNeedWord,    kNeedCompact, kNeedCompact, kNeedCompact,
      kNeedCompact, kNeedCompact, kNeedCompact, kNeedWord, kNeedWord,    kNeedWord, kNeedCompact,
      kNeedWord};
  // needs holds one entry for each item the writer recorded, in the same order, and a different
  // length stops the helper. A new item in the format therefore needs an entry at its place: 4 if
  // it starts with a word or float, 1 if it starts with a compact index or count.
  testing::expect_cut_before_each_item(w.data(), kStaticMeshBase, items, needs, decode_mesh);

  ByteWriter empty;
  testing::write_static_mesh(empty, StaticMeshData{}, kStaticMeshBase);
  auto none = testing::decode_all(empty.data(), kStaticMeshBase, decode_mesh);
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, StaticMeshData{});
}

// The stored end of the lazy array must match where reading its triangles really stops, and each
// triangle's channel count must lie between 0 and 8.
TEST(StaticMesh, UvChannelCountAndSkipOffset) {
  StaticMeshData mesh;
  mesh.raw_triangles = {raw_triangle(1)};
  struct Case {
    std::optional<std::int32_t> channels;
    std::int64_t skip_error;
    std::string text;
  };
  testing::ItemStarts ends;
  ByteWriter clean;
  // This first, correct encoding is written only to learn where the lazy array ends. The recorded
  // position is relative to the buffer, so the base is added before it goes into the expected
  // message.
  testing::write_static_mesh(clean, mesh, kStaticMeshBase, {.mesh = {.lazy_ends = &ends}});
  ASSERT_EQ(ends.size(), 1u);
  const std::uint64_t end = kStaticMeshBase + ends[0];
  const Case cases[] = {
      {9, 0, "bad uv channel count 9"},
      {-1, 0, "bad uv channel count -1"},
      {INT32_MIN, 0, "bad uv channel count -2147483648"},
      {std::nullopt, 3,
       fmt::format("lazy array ends at {:#x}, skip offset says {:#x}", end, end + 3)},
  };
  for (const Case& c : cases) {
    ByteWriter w;
    // A skip_error of 3 changes the stored offset but moves no data, so the end measured in the
    // clean encoding still holds. An empty channel count leaves the true one in place.
    testing::write_static_mesh(w, mesh, kStaticMeshBase,
                               {.mesh = {.lazy_index = 0, .skip_error = c.skip_error},
                                .uv_channel_count = c.channels});
    Reader reader(w.data(), kStaticMeshBase);
    EXPECT_EQ(error_text(decode_static_mesh(reader)), c.text);
  }
}

TEST(StaticMeshInstance, RoundTripAndLyingLightCount) {
  StaticMeshInstanceData instance;
  instance.colors = {{.b = 1, .g = 2, .r = 3, .a = 4}, {.a = 255}};
  instance.aux_word = 42;
  // The second light has a negative first field, which must survive the round trip.
  instance.lights = {{5, {1, 2, 3}, 7}, {-1, {}, 0}};
  ByteWriter w;
  testing::write_static_mesh_instance(w, instance);
  auto decoded = testing::decode_all(w.data(), kStaticMeshBase, decode_static_mesh_instance);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(*decoded, instance);
  testing::expect_every_truncation_fails(w.data(), kStaticMeshBase, decode_static_mesh_instance);

  ByteWriter empty;
  testing::write_static_mesh_instance(empty, StaticMeshInstanceData{});
  ASSERT_TRUE(testing::decode_all(empty.data(), kStaticMeshBase, decode_static_mesh_instance).ok());

  ByteWriter lying;
  // The count claims three lights but only two follow. Nothing comes after the lights, so the
  // third one's first read, a single byte, fails exactly at the end of the data.
  testing::write_static_mesh_instance(lying, instance, {.count = 3});
  Reader reader(lying.data(), kStaticMeshBase);
  EXPECT_EQ(error_text(decode_static_mesh_instance(reader)), testing::eof_text(kStaticMeshBase + lying.size(), 1));
}

}  // namespace
}  // namespace qv7::assets
