/*
 * Checks the decoders of the shared LOD mesh body and of the vertex and skeletal meshes that
 * contain it. Samples are nested: sample_body goes into both meshes, and sample_lod into the
 * skeletal one. Besides plain round trips, the tests cut the data before each recorded item and
 * expect the decoder to ask for that item's first read, so a list of needs must match the recorded
 * items in number and order. The skeletal tests also falsify the end offsets of the lazy arrays
 * one at a time.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "assets/skeletal_mesh.h"
#include "assets/vertex_mesh.h"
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

// Added to buffer offsets when errors are compared, and passed to the skeletal writer, which
// stores lazy-array ends as file positions.
constexpr std::uint64_t kVertexSkeletalMeshBase = 0x7000;

// First reads of the LOD mesh body's items, the 62 skipped bytes last.
const std::vector<std::uint64_t> kLodBodyNeeds = {
    kNeedWord,    kNeedWord,    kNeedWord,    kNeedWord,    kNeedCompact, kNeedCompact,
    kNeedWord,    kNeedWord,    kNeedWord,    kNeedCompact, kNeedCompact, kNeedCompact,
    kNeedCompact, kNeedCompact, kNeedWord,    kLodMeshSkippedBytes};

// Gives most fields distinct values, so two neighbours read in the wrong order break the equality
// check. Lists have different lengths where that helps.
LodMeshData sample_body() {
  LodMeshData b;
  b.bounding_box = {{-1, -2, -3}, {4, 5, 6}, true};
  b.bounding_sphere = {1, 1, 1, 9};
  b.aux_a = 1;
  b.aux_b = 2;
  b.aux_words = {3, 4};
  b.textures = {5, -1, 0};
  b.scale = {1, 2, 3};
  b.mesh_origin = {-4, 0, 4};
  // Holds a negative angle and the largest signed 32-bit value, so the width and the sign of the
  // components are both covered.
  b.rot_origin = {-65536, 16384, 0x7FFFFFFF};
  b.aux_shorts_a = {1};
  b.aux_quads = {{1, 2, 3, 4}};
  b.aux_shorts_b = {9, 8};
  b.wedges = {{0, 0.5f, 0.25f}, {1, 1, 0}};
  b.materials = {{0x20, 2}, {0, 0}};
  b.aux_tail = {1, 2, 3, 4, 5, 6};
  return b;
}

TEST(LodMesh, RoundTripAndTheSkippedTail) {
  const LodMeshData body = sample_body();
  testing::ItemStarts items;
  ByteWriter w;
  testing::write_lod_mesh(w, body, {.items = &items});
  auto decoded = testing::decode_all(w.data(), kVertexSkeletalMeshBase, decode_lod_mesh);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(*decoded, body);
  testing::expect_every_truncation_fails(w.data(), kVertexSkeletalMeshBase, decode_lod_mesh);
  // Entry k of kLodBodyNeeds is the number of bytes the decoder asks for when the data stops right
  // before item k.
  testing::expect_cut_before_each_item(w.data(), kVertexSkeletalMeshBase, items, kLodBodyNeeds, decode_lod_mesh);
  // One byte short of the skipped tail: the skip fails where it began.
  Reader short_tail(std::span(w.data()).first(w.size() - 1), kVertexSkeletalMeshBase);
  EXPECT_EQ(error_text(decode_lod_mesh(short_tail)),
            eof_text(kVertexSkeletalMeshBase + w.size() - kLodMeshSkippedBytes, kLodMeshSkippedBytes));
}

TEST(LodMesh, RotationIsSigned) {
  ByteWriter w;
  testing::write_lod_mesh(w, LodMeshData{});
  ByteVec bytes = w.take();
  // Box with flag 25, sphere 16, two words, two empty lists of one byte each, then scale and
  // origin at 12 each: the pitch is at byte 75. This holds only while the lists before it are
  // empty.
  const std::size_t pitch_at = 25 + 16 + 4 + 4 + 1 + 1 + 12 + 12;
  // Little-endian 0xFFFF0000, which is -65536 as a signed number; read as unsigned it would be
  // 4294901760.
  const ByteVec minus_turn = {0x00, 0x00, 0xFF, 0xFF};
  std::copy(minus_turn.begin(), minus_turn.end(), bytes.begin() + pitch_at);
  auto decoded = testing::decode_all(bytes, kVertexSkeletalMeshBase, decode_lod_mesh);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded->rot_origin.pitch, -65536);
}

TEST(LodMesh, TextureForMaterialSlot) {
  LodMeshData b;
  // Without textures there is nothing to clamp to, so the answer is empty.
  EXPECT_EQ(lod_texture_for_material(b, 0), std::nullopt);
  b.textures = {10, 11, 12};
  // The second number of a material is its texture index: 2 is the last texture, 99 lies past the
  // end.
  b.materials = {{0, 2}, {0, 99}};
  struct Case {
    std::size_t material;
    std::int32_t texture;
  };
  const Case cases[] = {
      {0, 12},  // through the slot's texture index
      {1, 12},  // a texture index past the end clamps to the last texture
      {2, 12},  // past the material list: slot 2 itself
      {7, 12},  // ... clamped
  };
  for (const Case& c : cases) EXPECT_EQ(lod_texture_for_material(b, c.material), c.texture);
  b.materials.clear();
  // The rows above all end at the last texture, so this one shows that without materials the slot
  // number itself picks the texture: slot 1 gives 11, not 12.
  EXPECT_EQ(lod_texture_for_material(b, 1), 11);
}

// Puts sample_body in front of the vertex mesh's own fields, with one sequence and one or more
// elements in each list set here.
VertMeshData sample_vert_mesh() {
  VertMeshData m;
  m.body = sample_body();
  AnimSequence s;
  s.name = 3;
  s.frame_count = 8;
  s.rate = 24;
  m.sequences = {s};
  m.aux_words_b = {1, 2, 3};
  m.aux_c = 4;
  m.aux_d = 5;
  m.boxes = {{{0, 0, 0}, {1, 1, 1}, false}};
  m.spheres = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  return m;
}

TEST(VertMesh, RoundTrip) {
  const VertMeshData mesh = sample_vert_mesh();
  testing::ItemStarts items;
  ByteWriter w;
  testing::write_vert_mesh(w, mesh, {.items = &items});
  auto decoded = testing::decode_all(w.data(), kVertexSkeletalMeshBase, decode_vert_mesh);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(*decoded, mesh);
  testing::expect_every_truncation_fails(w.data(), kVertexSkeletalMeshBase, decode_vert_mesh);
  std::vector<std::uint64_t> needs = kLodBodyNeeds;
  // The vertex mesh starts with the LOD body, so the body's needs are reused and nine more follow
  // for the items after it. A change in the body's layout therefore has to be made in
  // kLodBodyNeeds alone.
  needs.insert(needs.end(), {kNeedCompact, kNeedWord, kNeedCompact, kNeedCompact, kNeedCompact,
                             kNeedWord, kNeedWord, kNeedCompact, kNeedCompact});
  testing::expect_cut_before_each_item(w.data(), kVertexSkeletalMeshBase, items, needs, decode_vert_mesh);

  ByteWriter empty;
  testing::write_vert_mesh(empty, VertMeshData{});
  auto none = testing::decode_all(empty.data(), kVertexSkeletalMeshBase, decode_vert_mesh);
  ASSERT_TRUE(none.ok());
  // A default mesh must survive as well, which covers lists with a count of zero.
  EXPECT_EQ(*none, VertMeshData{});
}

// Fills the lists with one to a few elements; sample_skeletal pairs this record with a default
// one, so filled and empty lists are decoded in a row.
SkeletalLod sample_lod() {
  SkeletalLod lod;
  lod.aux_words = {1};
  lod.aux_blocks = {kSkeletalLodBlockSize, ByteVec(32, 0x5A)};
  lod.aux_a = 2;
  lod.aux_records_a = {{1, 2, 3, 4, 5, 6, 7, 8, 9}};
  lod.aux_indices_a = {0, 1, 2};
  lod.aux_indices_b = {2};
  lod.aux_b = 3;
  lod.aux_count = 5;  // a bare count: item L10 follows at once
  lod.aux_c = 4;
  lod.aux_d = 5;
  lod.influences = {{1, 0, 0}};
  lod.wedges = {{0, 0, 0}};
  lod.aux_quads = {{4, 3, 2, 1}};
  lod.points = {{1, 2, 3}};
  lod.aux_tail = {6, 5, 4, 3, 2, 1};
  return lod;
}

SkeletalMeshData sample_skeletal() {
  SkeletalMeshData m;
  m.body = sample_body();
  m.ref_bones = {{7, 1, {0, 0, 0, 2}, {1, 2, 3}, 0.5f, {1, 2, 3}, 1, -1},
                 {8, 0, {0, 0, 1, 0}, {0, 0, 4}, 1, {0, 0, 0}, 0, 0}};
  m.animation = -3;
  m.aux_word = 0x1234;
  // The empty second record still writes its lazy arrays, which is why the lazy-array test counts
  // four for each LOD.
  m.lods = {sample_lod(), SkeletalLod{}};
  m.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  m.wedges = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}};
  m.faces = {{0, 1, 2, 1, 0xAA, 0xFFFFFFFF}};
  m.influences = {{0.5f, 0, 0}, {0.5f, 0, 1}, {1, 9, 9}};
  m.aux_shorts_c = {1, 2};
  m.aux_shorts_d = {};
  m.aux_e = 77;
  m.aux_f = 78;
  return m;
}

TEST(SkeletalMesh, RoundTrip) {
  const SkeletalMeshData mesh = sample_skeletal();
  testing::ItemStarts items;
  ByteWriter w;
  testing::write_skeletal_mesh(w, mesh, kVertexSkeletalMeshBase, {.items = &items});
  auto decoded = testing::decode_all(w.data(), kVertexSkeletalMeshBase, decode_skeletal_mesh);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(*decoded, mesh);
  testing::expect_every_truncation_fails(w.data(), kVertexSkeletalMeshBase, decode_skeletal_mesh);
  // The body is not split into items here, unlike in the vertex mesh: the second item needs a
  // compact number, whereas the body's second item needs a word.
  const std::vector<std::uint64_t> needs = {
      kNeedWord, kNeedCompact, kNeedCompact, kNeedWord, kNeedWord, kNeedCompact,
      kNeedCompact, kNeedCompact, kNeedWord, kNeedWord, kNeedWord, kNeedWord,
      kNeedWord, kNeedWord, kNeedWord, kNeedWord};
  testing::expect_cut_before_each_item(w.data(), kVertexSkeletalMeshBase, items, needs, decode_skeletal_mesh);

  // Empty lists everywhere, and points left empty while wedges name them.
  SkeletalMeshData sparse;
  // Point 5 does not exist. Decoding must keep the index as stored, so code that uses wedges has
  // to check it against the points.
  sparse.wedges = {{5, 0, 0}};
  ByteWriter s;
  testing::write_skeletal_mesh(s, sparse, kVertexSkeletalMeshBase);
  auto decoded_sparse = testing::decode_all(s.data(), kVertexSkeletalMeshBase, decode_skeletal_mesh);
  ASSERT_TRUE(decoded_sparse.ok());
  EXPECT_EQ(*decoded_sparse, sparse);
}

TEST(SkeletalMesh, EveryLazyArrayChecksItsEnd) {
  const SkeletalMeshData mesh = sample_skeletal();
  // Four lazy arrays in each of the two LOD records, then six in the mesh.
  constexpr int kLazyArrays = 4 * 2 + 6;
  // ends[k] is the buffer offset just past lazy array k, taken from an undamaged file, and serves
  // as the true end in the expected message.
  testing::ItemStarts ends;
  ByteWriter clean;
  testing::write_skeletal_mesh(clean, mesh, kVertexSkeletalMeshBase, {.lazy_ends = &ends});
  ASSERT_EQ(ends.size(), std::size_t{kLazyArrays});
  for (int k = 0; k < kLazyArrays; ++k) {
    // One error points past the true end and one before it, since a check in a single direction
    // would miss the other.
    for (std::int64_t error : {std::int64_t{1}, std::int64_t{-0x40}}) {
      ByteWriter w;
      // Changes the skip offset of array k and leaves the others correct, so the error must come
      // from that array.
      testing::write_skeletal_mesh(w, mesh, kVertexSkeletalMeshBase, {.lazy_index = k, .skip_error = error});
      // The ends were recorded in the clean file. They apply here only if the damage changed a
      // value and moved no bytes.
      ASSERT_EQ(w.size(), clean.size());
      Reader reader(w.data(), kVertexSkeletalMeshBase);
      const std::uint64_t end = kVertexSkeletalMeshBase + ends[static_cast<std::size_t>(k)];
      EXPECT_EQ(error_text(decode_skeletal_mesh(reader)),
                fmt::format("lazy array ends at {:#x}, skip offset says {:#x}", end,
                            end + static_cast<std::uint64_t>(error)))
          << "lazy array " << k;
    }
  }
}

TEST(SkeletalMesh, LodCountIsBare) {
  // The count of item L9 must be plausible for the bytes left, like any array
  // count, but no elements follow it.
  SkeletalLod lod = sample_lod();
  ByteWriter w;
  testing::write_skeletal_lod(w, lod, kVertexSkeletalMeshBase);
  auto decoded = testing::decode_all(w.data(), kVertexSkeletalMeshBase, read_skeletal_lod);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded->aux_count, 5u);
  // aux_c comes right after the count. Had the decoder read five elements there, this value would
  // be something else.
  EXPECT_EQ(decoded->aux_c, 4u);

  // 1048576 is far more than the bytes left in this small record, so the count itself must be
  // refused.
  lod.aux_count = 0x100000;
  ByteWriter huge;
  testing::write_skeletal_lod(huge, lod, kVertexSkeletalMeshBase);
  Reader reader(huge.data(), kVertexSkeletalMeshBase);
  const auto result = read_skeletal_lod(reader);
  ASSERT_FALSE(result.ok());
  // rfind with position 0 matches at the start of the text or not at all. The file position after
  // the prefix is left open.
  EXPECT_EQ(result.error().text().rfind("bad array count 1048576 at ", 0), 0u)
      << result.error().text();
}

}  // namespace
}  // namespace qv7::assets
