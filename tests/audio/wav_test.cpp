/*
 * Covers the WAV side: write_wav's header and sample bytes, the duration probe wav_duration and
 * the sample reader read_wav_pcm. Writer results are checked byte by byte at fixed offsets of the
 * 44-byte header. Reader input is assembled by riff from chunks whose declared size may differ
 * from their payload, which makes cut and lying files easy to build. Each reader then runs over a
 * table of such files.
 */
#include "audio/wav.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include "audio/wav_read.h"

#include <cmath>
#include <optional>
#include <string>

#include "support/byte_writer.h"

namespace qv7::audio {
namespace {

using testing::ByteVec;
using testing::ByteWriter;

// Little-endian, with no bounds check. The top byte is widened to unsigned first, because as an
// int a value of 0x80 or more would be shifted into the sign bit.
std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}
std::uint16_t u16_at(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::string tag_at(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::string(b.begin() + at, b.begin() + at + 4);
}

TEST(WriteWav, MonoHeaderAndSamples) {
  BinkAudio audio;
  audio.samples = {0, 1, -1, 32767, -32768};
  audio.channels = 1;
  audio.sample_rate = 22050;
  const auto wav = write_wav(audio).value();
  ASSERT_EQ(wav.size(), 44u + 2 * 5);
  EXPECT_EQ(tag_at(wav, 0), "RIFF");
  // The RIFF size leaves out its own tag and size field, 8 bytes: 44 − 8 = 36, plus 10 bytes of
  // samples.
  EXPECT_EQ(u32_at(wav, 4), 36u + 10);
  EXPECT_EQ(tag_at(wav, 8), "WAVE");
  EXPECT_EQ(tag_at(wav, 12), "fmt ");
  EXPECT_EQ(u32_at(wav, 16), 16u);
  EXPECT_EQ(u16_at(wav, 20), 1u);
  EXPECT_EQ(u16_at(wav, 22), 1u);
  EXPECT_EQ(u32_at(wav, 24), 22050u);
  // Bytes per second: 22050 samples · 1 channel · 2 bytes.
  EXPECT_EQ(u32_at(wav, 28), 44100u);
  EXPECT_EQ(u16_at(wav, 32), 2u);
  EXPECT_EQ(u16_at(wav, 34), 16u);
  EXPECT_EQ(tag_at(wav, 36), "data");
  EXPECT_EQ(u32_at(wav, 40), 10u);
  const std::vector<std::uint8_t> data(wav.begin() + 44, wav.end());
  // Samples are little-endian two's complement, so −1 is FF FF and −32768 is 00 80.
  EXPECT_EQ(data, (std::vector<std::uint8_t>{0, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x80}));
}

TEST(WriteWav, StereoRatesAndItsOwnDurationProbe) {
  // 88200 values are one second of stereo, so byte rate and data size are both 44100 · 2 · 2 =
  // 176400 and the probe returns 1.
  const std::vector<std::int16_t> samples(2 * 44100, 7);
  const auto wav = write_wav(samples, 2, 44100).value();
  EXPECT_EQ(u16_at(wav, 22), 2u);
  EXPECT_EQ(u32_at(wav, 28), 176400u);
  EXPECT_EQ(u16_at(wav, 32), 4u);
  EXPECT_EQ(u32_at(wav, 40), 176400u);
  EXPECT_EQ(wav_duration(wav), 1.0f);
  // No samples still give a complete header.
  EXPECT_EQ(write_wav(std::span<const std::int16_t>{}, 1, 8000)->size(), 44u);
}

// More samples than the 32-bit sizes can give is refused, never written
// with wrapped sizes. The samples are address space that is never touched.
TEST(WriteWav, MoreThanTheSizesHoldIsRefused) {
  // One sample above half the byte limit is the smallest count that must be refused.
  const std::size_t too_many = kMaxWavDataBytes / 2 + 1;
  void* room = ::mmap(nullptr, too_many * 2, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  // Without the address space the test cannot run, which says nothing about write_wav, so it is
  // skipped rather than failed.
  if (room == MAP_FAILED) GTEST_SKIP() << "no 4 GiB of address space";
  // The refusal has to come from the count alone, before any sample is read or output allocated.
  // The mapping is released before the fatal check, which would otherwise return early and leak
  // it.
  const WavBytes refused = write_wav(std::span(static_cast<const std::int16_t*>(room), too_many), 2, 48000);
  ::munmap(room, too_many * 2);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "2147483627 samples do not fit a WAV file");
}

// A RIFF WAVE file from chunks (identifier, declared size, payload).
struct Chunk {
  std::string id;
  // Written as given, without comparison to the payload's length.
  std::uint32_t size;
  ByteVec payload;
};

// Two channels, 44100 Hz, 16 bits. Only the byte rate varies, because the duration is the data
// size divided by it.
ByteVec fmt_payload(std::uint32_t byte_rate) {
  ByteWriter w;
  w.u16(1).u16(2).u32(44100).u32(byte_rate).u16(4).u16(16);
  return w.take();
}

ByteVec riff(const std::vector<Chunk>& chunks) {
  ByteWriter w;
  // The RIFF size stays 0, and files built this way are still read, so neither reader depends on
  // that field.
  w.bytes(ByteVec{'R', 'I', 'F', 'F'}).u32(0).bytes(ByteVec{'W', 'A', 'V', 'E'});
  // No padding is added here. A chunk of odd size needs its pad byte in the payload, as LIST does
  // with size 3 and four bytes.
  for (const Chunk& c : chunks) {
    w.bytes(ByteVec(c.id.begin(), c.id.end())).u32(c.size).bytes(c.payload);
  }
  return w.take();
}

// Duration is the declared data size / byte rate, even when the payload is missing: 88200 / 176400
// = 0.5. A data chunk before any format chunk is passed over and a later one counts. A 6-byte
// format chunk ends before the byte rate at offset 8, and a byte rate of 0 must not be divided by.
// A chunk size of 0xFFFFFFF0 would wrap a 32-bit position.
TEST(WavDuration, WalksChunks) {
  const ByteVec fmt = fmt_payload(176400);
  const struct {
    const char* name;
    ByteVec file;
    std::optional<float> seconds;
  } cases[] = {
      {"plain", riff({{"fmt ", 16, fmt}, {"data", 176400, ByteVec(8)}}), 1.0f},
      {"data payload past the end", riff({{"fmt ", 16, fmt}, {"data", 88200, {}}}), 0.5f},
      {"odd LIST chunk padded",
       riff({{"LIST", 3, {1, 2, 3, 0}}, {"fmt ", 16, fmt}, {"data", 176400, {}}}), 1.0f},
      {"data before fmt, then again",
       riff({{"data", 4, ByteVec(4)}, {"fmt ", 16, fmt}, {"data", 352800, {}}}), 2.0f},
      {"data before fmt only", riff({{"data", 4, ByteVec(4)}, {"fmt ", 16, fmt}}), std::nullopt},
      {"zero byte rate skips data",
       riff({{"fmt ", 16, fmt_payload(0)}, {"data", 4, ByteVec(4)}}), std::nullopt},
      {"byte rate past the end", riff({{"fmt ", 16, ByteVec(6)}}), std::nullopt},
      {"chunk size runs past the end", riff({{"junk", 0xFFFFFFF0u, ByteVec(8)}}), std::nullopt},
      {"not RIFF", ByteVec{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 0, 0, 0, 0, 0, 0, 0, 0},
       std::nullopt},
      {"not WAVE", ByteVec{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' ', 0, 0, 0, 0, 0, 0, 0, 0},
       std::nullopt},
      {"too short", ByteVec{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 0}, std::nullopt},
      {"empty", ByteVec{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(wav_duration(c.file), c.seconds) << c.name;
}

// A fmt payload of PCM (format 1) or another format, with its layout.
ByteVec layout_payload(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
  ByteWriter w;
  // Byte rate and frame size follow from the layout: 48000 Hz, mono, 16 bits gives 96000 and 2.
  // That holds for unsupported layouts as well, so a refusal is due to the layout itself.
  w.u16(format).u16(channels).u32(rate).u32(rate * channels * bits / 8).u16(static_cast<std::uint16_t>(channels * bits / 8)).u16(bits);
  return w.take();
}

// 8-bit samples are unsigned around 128 and become (b − 128) · 256: 0 gives −32768 and 255 gives
// 32512. With 5 bytes present of a declared 100, one 4-byte stereo frame is kept and the odd byte
// dropped. Unlike the duration probe, this reader stops at a data chunk that precedes the format;
// going on would have ended in the no data chunk error.
TEST(ReadWavPcm, SamplesOfEveryLayoutAndEveryFault) {
  const ByteVec mono16 = layout_payload(1, 1, 48000, 16);
  const ByteVec stereo16 = layout_payload(1, 2, 22050, 16);
  const ByteVec mono8 = layout_payload(1, 1, 8000, 8);
  const struct {
    const char* name;
    ByteVec file;
    std::vector<std::int16_t> samples;  // empty with an error
    std::uint16_t channels;
    std::uint32_t rate;
    std::string error;
  } cases[] = {
      {"16-bit mono", riff({{"fmt ", 16, mono16}, {"data", 4, {0x34, 0x12, 0x00, 0x80}}}), {0x1234, -32768}, 1, 48000, ""},
      {"16-bit stereo after a LIST", riff({{"LIST", 1, {7, 0}}, {"fmt ", 16, stereo16}, {"data", 8, {1, 0, 2, 0, 3, 0, 4, 0}}}),
       {1, 2, 3, 4}, 2, 22050, ""},
      {"8-bit widened about 128", riff({{"fmt ", 16, mono8}, {"data", 3, {0, 128, 255, 0}}}), {-32768, 0, 32512}, 1, 8000, ""},
      {"data cut short, a half frame dropped", riff({{"fmt ", 16, stereo16}, {"data", 100, {1, 0, 2, 0, 3}}}), {1, 2}, 2, 22050, ""},
      {"not PCM", riff({{"fmt ", 16, layout_payload(3, 1, 48000, 16)}, {"data", 2, {1, 0}}}), {}, 0, 0, "not PCM"},
      {"three channels", riff({{"fmt ", 16, layout_payload(1, 3, 48000, 16)}, {"data", 2, {1, 0}}}), {}, 0, 0,
       "unsupported sample layout"},
      {"24-bit", riff({{"fmt ", 16, layout_payload(1, 1, 48000, 24)}, {"data", 3, {1, 0, 0}}}), {}, 0, 0,
       "unsupported sample layout"},
      {"rate 0", riff({{"fmt ", 16, layout_payload(1, 1, 0, 16)}, {"data", 2, {1, 0}}}), {}, 0, 0,
       "unsupported sample layout"},
      {"fmt cut short", riff({{"fmt ", 16, ByteVec(6)}}), {}, 0, 0, "no format chunk"},
      {"data before fmt", riff({{"data", 2, {1, 0}}, {"fmt ", 16, mono16}}), {}, 0, 0, "no format chunk"},
      {"no data", riff({{"fmt ", 16, mono16}}), {}, 0, 0, "no data chunk"},
      {"chunk size past the end", riff({{"junk", 0xFFFFFFF0u, ByteVec(8)}}), {}, 0, 0, "no format chunk"},
      {"not WAVE", ByteVec{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, {}, 0, 0, "not a WAV file"},
      {"empty", ByteVec{}, {}, 0, 0, "not a WAV file"},
  };
  for (const auto& c : cases) {
    // Names the table row in the messages of the checks below, which do not mention it themselves.
    SCOPED_TRACE(c.name);
    const PcmResult read = read_wav_pcm(c.file);
    // A refused file has no value to compare, so such a row checks the error text and moves on.
    if (!c.error.empty()) {
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error(), c.error);
      continue;
    }
    // Fatal, since value() is read next; a failure here also ends the remaining rows.
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read.value().samples, c.samples);
    EXPECT_EQ(read.value().channels, c.channels);
    EXPECT_EQ(read.value().sample_rate, c.rate);
  }
}

}  // namespace
}  // namespace qv7::audio
