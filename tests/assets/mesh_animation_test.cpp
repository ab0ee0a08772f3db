/*
 * Checks the mesh animation decoder by writing sample animations to bytes and reading them back. A
 * sample with bones, moves and sequences must survive the round trip, and its bytes are then cut
 * at each length and before each top-level item to see that decoding fails. Hand-written byte
 * strings cover the exact error texts. Writer and reader share one base offset, so the positions
 * in errors are file offsets.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "assets/mesh_animation.h"
#include "decode_checks.h"
#include "mesh_checks.h"
#include "support/native_mesh_writer.h"

namespace qv7::assets {
namespace {

using testing::ByteWriter;
using testing::error_text;
using testing::kNeedCompact;
using testing::kNeedWord;

constexpr std::uint64_t kMeshAnimationBase = 0x5100;

AnimTrack track(float from) {
  AnimTrack t;
  t.flags = 0x10;
  t.rotations = {{0, 0, 0, 1}, {from, 0, 0, 2}};
  t.positions = {{from, 1, 2}};
  t.times = {0};  // fewer times than keys: still decodes
  return t;
}

MeshAnimationData sample_animation() {
  MeshAnimationData a;
  a.aux_word = 0xCAFE;
  a.bones = {{4, 1, 2}, {300, 0xFFFFFFFF, 0}};
  AnimMove m;
  m.aux_a = 1;
  m.aux_b = 2;
  m.aux_c = 3;
  m.track_time = 0.5f;
  m.aux_d = 4;
  m.aux_e = 5;
  m.aux_words_a = {6};
  m.tracks = {track(1), track(2)};
  m.extra_track = track(9);
  m.aux_words_b = {7, 8};
  // The default-made move has empty lists throughout, so a move without tracks is covered as well.
  a.moves = {m, AnimMove{}};
  AnimSequence s;
  s.aux_word = 11;
  s.name = 5;
  s.aux_names = {1, -2, 70000};
  s.aux_index = 3;
  s.frame_count = 0xFFFFFFFF;  // negative when taken as signed: plays as one frame
  s.entries = {{1, 2, -3}};
  s.rate = 30;
  AnimSequence idle;
  idle.name = 6;
  idle.frame_count = 1;
  idle.rate = 15;
  // Three sequences stand against two moves, and the decoder must accept the mismatch.
  a.sequences = {s, idle, AnimSequence{}};  // more sequences than moves
  return a;
}

TEST(MeshAnimation, RoundTrip) {
  const MeshAnimationData anim = sample_animation();
  testing::ItemStarts items;
  ByteWriter w;
  testing::write_mesh_animation(w, anim, {.items = &items});
  auto decoded = testing::decode_all(w.data(), kMeshAnimationBase, decode_mesh_animation);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(*decoded, anim);
  testing::expect_every_truncation_fails(w.data(), kMeshAnimationBase, decode_mesh_animation);
  // The four needs match the four top-level items in their order: the leading word, then the
  // counts of bones, moves and sequences.
  testing::expect_cut_before_each_item(w.data(), kMeshAnimationBase, items,
                                       {kNeedWord, kNeedCompact, kNeedCompact, kNeedCompact},
                                       decode_mesh_animation);

  ByteWriter empty;
  testing::write_mesh_animation(empty, MeshAnimationData{});
  // An empty animation is the 4-byte word and three one-byte counts of zero.
  EXPECT_EQ(empty.size(), 4u + 3u);
  auto none = testing::decode_all(empty.data(), kMeshAnimationBase, decode_mesh_animation);
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, MeshAnimationData{});
}

TEST(MeshAnimation, TracksAreReadWholeInOrder) {
  // One move whose first track claims two rotations but the data holds one:
  // the failure names the first missing float.
  ByteWriter w;
  w.u32(0).compact(0).compact(1);
  // These are the move's fixed fields, followed by an empty aux_words_a. The next line begins its
  // list of one track: flags, then a count of two rotations.
  w.u32(1).u32(2).u32(3).f32(1).u32(4).u32(5).compact(0);
  w.compact(1).u32(0).compact(2);
  testing::write_vec4(w, {1, 2, 3, 4});
  Reader reader(w.data(), kMeshAnimationBase);
  EXPECT_EQ(error_text(decode_mesh_animation(reader)), testing::eof_text(kMeshAnimationBase + w.size(), 4));

  ByteWriter lying;
  lying.u32(0).compact(-1);
  Reader r(lying.data(), kMeshAnimationBase);
  // The word takes 4 bytes and the count 1, so the reported position, base + 5, is the one just
  // after the bad count.
  EXPECT_EQ(error_text(decode_mesh_animation(r)), fmt::format("bad array count -1 at {:#x}", kMeshAnimationBase + 5));
  ByteWriter long_index;
  long_index.u32(0).compact(1).bytes({0x40, 0xFF, 0xFF, 0xFF, 0xFF});
  Reader li(long_index.data(), kMeshAnimationBase);
  EXPECT_EQ(error_text(decode_mesh_animation(li)),
            fmt::format("compact index too long at {:#x}", kMeshAnimationBase + 10));
}

}  // namespace
}  // namespace qv7::assets
