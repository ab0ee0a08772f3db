/*
 * Checks two readers of a Bink file's structure against files built in memory: one parses the
 * header and frame table, the other gets a duration without decoding audio. BinkBuilder lays out
 * 44 header bytes, 12 per track, a table of frame offsets with one closing entry, then the frames.
 * The failing cases mostly patch fixed byte positions in a good file, so they depend on that
 * layout.
 */
#include "audio/bink_container.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/bink_builder.h"

namespace qv7::audio {
namespace {

using testing::BinkBuilder;
using testing::bink_packet;
using testing::ByteVec;
using testing::ByteWriter;

// n counts bytes, not bits.
ByteVec bits(std::size_t n) { return ByteVec(n, 0); }

TEST(BinkContainer, ParsesTheFirstTracksFields) {
  BinkBuilder b;
  b.version('b').track(32000, testing::kBinkStereo).track(11025, testing::kBinkDct);
  b.frame(bink_packet(8, bits(4)), true).frame(bink_packet(8, bits(6)));
  const ByteVec file = b.build();
  auto h = parse_bink_header(file);
  ASSERT_TRUE(h.ok());
  EXPECT_TRUE(h->version_b());
  EXPECT_EQ(h->track_count, 2u);
  EXPECT_EQ(h->frame_count, 2u);
  EXPECT_EQ(h->sample_rate, 32000);
  EXPECT_TRUE(h->stereo());
  EXPECT_FALSE(h->dct());
  EXPECT_EQ(h->frame_table_offset, 44u + 24);
  const auto offsets = read_frame_offsets(file, *h);
  ASSERT_TRUE(offsets.has_value());
  // Two frames need three entries: the last one marks where the final frame ends, which is the
  // file size.
  ASSERT_EQ(offsets->size(), 3u);
  EXPECT_EQ((*offsets)[0], 44u + 24 + 12);  // key-frame bit cleared
  EXPECT_EQ(bink_frame_offset(file, *h, 0), (*offsets)[0]);
  EXPECT_EQ((*offsets)[2], file.size());
  EXPECT_FALSE(bink_frame_offset(file, *h, 1000).has_value());
}

// Duration is decoded bytes / (rate · channels · 2). The two 22050-byte packets give 44100 / 44100
// = 1 second; the stereo file gives 88200 / 176400 = 0.5. The undersized packet is met twice,
// because frame 1 is repeated, and its 1000000 must not count either time.
TEST(BinkDuration, SumsTheAnnouncedDecodedBytes) {
  ByteWriter small;
  small.u32(3).u32(1000000);  // packet size below 4: adds nothing
  BinkBuilder b;
  b.track(22050, 0).frame(bink_packet(22050, bits(4))).frame(small.take());
  b.frame(bink_packet(22050, bits(4)), true).repeat_frame(1);
  EXPECT_EQ(bink_duration(b.build()), 1.0f);

  BinkBuilder stereo;
  stereo.track(44100, testing::kBinkStereo).frame(bink_packet(88200, bits(4)));
  EXPECT_EQ(bink_duration(stereo.build()), 0.5f);

  EXPECT_EQ(bink_duration(BinkBuilder().track(22050, 0).build()), 0.0f);
}

TEST(BinkDuration, MalformedFilesGiveNone) {
  const ByteVec good = BinkBuilder().track(22050, 0).frame(bink_packet(4, bits(4))).build();
  // Overwrites four bytes of a copy, little-endian. Offset 8 is the frame count, 40 the track
  // count and 56 the first frame table entry.
  auto patched = [&](std::size_t at, std::uint32_t v) {
    ByteVec f = good;
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    return f;
  };
  ByteWriter tail_cut;  // frame holds only the packet size
  tail_cut.u32(8);
  const std::pair<const char*, ByteVec> cases[] = {
      {"short", ByteVec(good.begin(), good.begin() + 43)},
      {"no tracks", patched(40, 0)},
      {"track table past the end", patched(40, 1000)},
      {"frame table entry past the end", patched(8, 100)},
      {"frame past the end", patched(56, 0x7FFFFFF0u)},
      {"decoded count past the end",
       BinkBuilder().track(22050, 0).frame(tail_cut.take()).build()},
      {"rate 0", BinkBuilder().track(0, 0).frame(bink_packet(4, bits(4))).build()},
  };
  // The unpatched file has to pass, or the failures below would say nothing about the patched
  // fields.
  EXPECT_TRUE(bink_duration(good).has_value());
  for (const auto& [name, file] : cases) EXPECT_FALSE(bink_duration(file).has_value()) << name;
}

}  // namespace
}  // namespace qv7::audio
