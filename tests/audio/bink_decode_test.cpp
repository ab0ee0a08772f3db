/*
 * Decodes small hand-written Bink files and compares samples that can be worked out on paper.
 * Blocks carry only coefficient 0, so each channel comes out constant and a change in the output
 * can be traced to gain, rounding, clamping or blending. The helpers stack up: samples_of picks a
 * coefficient for a wanted sample, constant_block writes it as bits, packet_of joins blocks into a
 * packet, and mono_file wraps packets as frames. Other tests cover refused files, skipped packets,
 * the sample limit and the switches read from the environment.
 */
#include "audio/bink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <string>

#include "support/bink_builder.h"
#include "support/bit_writer.h"

namespace qv7::audio {
namespace {

using testing::BinkBuilder;
using testing::BitWriter;
using testing::ByteVec;
using testing::kBinkDct;
using testing::kBinkStereo;

// 22050 Hz DCT: N 1024, 23 bands, 960 samples per block and channel.
constexpr std::uint16_t kRate = 22050;
// Must match the decoder's band count for kRate. With another number, the group fields after the
// band bytes would be read from the wrong bit.
constexpr unsigned kBands = 23;
// 1024 − 1024 / 16: the last 64 outputs of a block are held back for blending into the next one.
constexpr std::size_t kHop = 960;

// A leading coefficient as a 29-bit float: m · 2^(e − 23).
struct Lead {
  // Written in 5 bits, so at most 31; m is written in 23 bits, so at most 0x7FFFFF.
  unsigned e;
  std::uint32_t m;
  bool negative = false;
};

// A DCT block whose channels hold only coefficient 0, so each channel's
// output is the constant 2 · lead · root. With root = gain = 1/1024 its
// samples are lead / 16.
void constant_block(BitWriter& w, std::initializer_list<Lead> channels) {
  // The fields must come in this order. One channel takes 29 + 29 + 23 · 8 + 128 · 5 = 882 bits,
  // so a mono block has 884 bits, padded to 896, or 112 bytes.
  w.bits(0, 2);
  for (const Lead& lead : channels) {
    w.bits(lead.e, 5).bits(lead.m, 23).bit(lead.negative);
    w.bits(0, 29);
    for (unsigned b = 0; b < kBands; ++b) w.bits(0, 8);
    // Coefficients from 2 up go in groups of eight, each a clear flag and a zero 4-bit field. The
    // last of the 128 groups starts at 1018.
    for (std::uint32_t i = 2; i < 1024; i += 8) w.bit(false).bits(0, 4);
  }
  // The next block of a packet starts on a 32-bit boundary, so the padding belongs to every block,
  // not just the last.
  w.align_32();
}

// Samples of lead / 16 for whole numbers: e = 23 + 4 gives 1 per mantissa unit.
Lead samples_of(int value) {
  // The sign is a separate bit, so the mantissa takes the magnitude: −1000 gives m = 1000, a lead
  // of −16000 and the sample −1000.
  return {27, static_cast<std::uint32_t>(std::abs(value)), value < 0};
}

ByteVec packet_of(std::initializer_list<std::initializer_list<Lead>> blocks) {
  BitWriter w;
  for (auto block : blocks) constant_block(w, block);
  // The decoded byte count is left at 0, yet these packets give samples: decoding does not rely on
  // that count, only the duration does.
  return testing::bink_packet(0, w.bytes());
}

ByteVec mono_file(std::initializer_list<ByteVec> frames) {
  BinkBuilder b;
  b.track(kRate, kBinkDct);
  for (const ByteVec& f : frames) b.frame(f);
  return b.build();
}

// Hands over an options object on every call, unlike the environment test, which calls
// decode_bink_audio with the file alone.
BinkResult decode(const ByteVec& file, BinkOptions options = {}) {
  return decode_bink_audio(file, options);
}

// Success becomes a text too, so one table can hold both refused and working files.
std::string error_of(const ByteVec& file) {
  auto r = decode(file);
  return r.ok() ? std::string("ok") : r.error();
}

// The huge counts test the size arithmetic. In 32 bits, 44 + 12 · 0xFFFFFFFF would wrap to 32 and
// seem to fit the 100-byte file, and 0xFFFFFFFF frames plus the closing entry would wrap to 0. A
// 44-byte file that claims one track lacks the 12 bytes of its entry.
TEST(BinkDecode, HeaderAndTableErrors) {
  auto with_u32 = [](ByteVec v, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return v;
  };
  ByteVec bik44(44, 0);
  bik44[0] = 'B', bik44[1] = 'I', bik44[2] = 'K', bik44[3] = 'i';
  ByteVec bix = bik44;
  bix[2] = 'X';
  const ByteVec good = mono_file({packet_of({{samples_of(1)}})});
  ByteVec past_end = BinkBuilder().track(kRate, kBinkDct).raw_entry(0xFFFFFFF0u).build();

  const std::pair<ByteVec, std::string> cases[] = {
      {ByteVec(bik44.begin(), bik44.end() - 1), "not a Bink file"},
      {bix, "not a Bink file"},
      {with_u32(bik44, 40, 0), "no audio track"},
      {with_u32(bik44, 40, 1), "short header"},
      {with_u32(ByteVec(good.begin(), good.begin() + 100), 40, 0xFFFFFFFFu), "short header"},
      {with_u32(good, 8, 2), "short frame"},  // frame 1 starts at the file's end
      {with_u32(good, 8, 1000), "short frame table"},
      {with_u32(good, 8, 0xFFFFFFFFu), "short frame table"},
      {past_end, "short frame"},
      {good, "ok"},
  };
  for (const auto& [file, text] : cases) EXPECT_EQ(error_of(file), text) << file.size();
}

// Both statistics must be 0 when there is nothing to measure, not the result of 0 / 0. The format
// fields still come from the track entry.
TEST(BinkDecode, NoFramesGivesNoSamples) {
  auto r = decode(BinkBuilder().track(kRate, kBinkDct).build());
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->samples.empty());
  EXPECT_EQ(r->blocks, 0u);
  EXPECT_EQ(r->overlap_mismatch, 0.0f);
  EXPECT_EQ(r->roughness, 0.0f);
  EXPECT_TRUE(r->dct);
  EXPECT_EQ(r->sample_rate, kRate);
}

// Each bad frame breaks one size rule. The packet size counts the 4-byte decoded count plus the
// bits, so 3 is too small, 7 leaves only 24 bits, and 0x10000 reaches past the data. They add
// neither samples nor an error, so the good block counts as the first and comes out unblended.
TEST(BinkDecode, BadPacketsAreSkippedAndLaterFramesStillDecode) {
  const ByteVec good = packet_of({{samples_of(5)}});
  testing::ByteWriter too_small;
  too_small.u32(3).u32(0);
  testing::ByteWriter too_few_bits;  // 3 bytes of bits: fewer than 32
  too_few_bits.u32(7).u32(0).u8(0xFF).u8(0xFF).u8(0xFF);
  testing::ByteWriter beyond;
  beyond.u32(0x10000).u32(0);
  BinkBuilder b;
  b.track(kRate, kBinkDct).frame(too_small.take()).frame(too_few_bits.take());
  b.frame(good, true);  // a key frame: bit 0 of its entry is set
  b.frame(beyond.take());
  auto r = decode(b.build());
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->samples.size(), kHop);
  EXPECT_EQ(r->samples[0], 5);
  EXPECT_EQ(r->blocks, 1u);
}

// The sample is m · 2^(e − 23) / 16. With e = 23, m = 24 gives 1.5, rounded to 2; with e = 31 the
// factor is 256, so m = 3072 gives 49152 and is clamped. First and last samples are compared
// because the whole block is constant.
TEST(BinkDecode, RoundsHalvesAwayFromZeroAndClamps) {
  struct Case {
    Lead lead;
    std::int16_t sample;
  };
  const Case cases[] = {
      {{23, 24}, 2},                   // 1.5
      {{23, 24, true}, -2},            // −1.5
      {{23, 8}, 1},                    // 0.5
      {{23, 40}, 3},                   // 2.5
      {{23, 7}, 0},                    // 0.4375
      {{31, 3072}, 32767},             // gain product 1.5: 49152
      {{31, 4096, true}, -32768},      // gain product −2.0
      {{31, 0x7FFFFF}, 32767},
  };
  for (const Case& c : cases) {
    auto r = decode(mono_file({packet_of({{c.lead}})}));
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r->samples.size(), kHop);
    EXPECT_EQ(r->samples.front(), c.sample) << c.lead.m;
    EXPECT_EQ(r->samples.back(), c.sample) << c.lead.m;
  }
}

// Version b stores the two leading coefficients as 32-bit floats, which can hold NaN and infinity;
// the 29-bit form cannot. Converting such values to an integer is undefined in C++, so they have
// to be settled before the cast. 48 / 16 = 3 is the ordinary case.
TEST(BinkDecode, VersionBNonFiniteLeadsGiveSilenceOrTheLimit) {
  struct Case {
    float lead;
    std::int16_t sample;
  };
  const Case cases[] = {{std::numeric_limits<float>::quiet_NaN(), 0},
                        {std::numeric_limits<float>::infinity(), 32767},
                        {-std::numeric_limits<float>::infinity(), -32768},
                        {48.0f, 3}};
  for (const Case& c : cases) {
    BitWriter w;
    w.bits(0, 2).f32(c.lead).f32(0.0f);
    for (unsigned b = 0; b < kBands; ++b) w.bits(0, 8);
    for (std::uint32_t i = 2; i < 1024; i += 8) w.bit(false).bits(0, 4);
    w.align_32();
    BinkBuilder b;
    b.version('b').track(kRate, kBinkDct).frame(testing::bink_packet(0, w.bytes()));
    auto r = decode(b.build());
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->version_b);
    ASSERT_EQ(r->samples.size(), kHop);
    EXPECT_EQ(r->samples[0], c.sample) << c.lead;
  }
}

TEST(BinkDecode, FirstBlockIsNotBlendedLaterBlocksBlendWithThePreviousTail) {
  // Two blocks in one packet: 1000 then −1000.
  auto r = decode(mono_file({packet_of({{samples_of(1000)}, {samples_of(-1000)}})}));
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->samples.size(), 2 * kHop);
  EXPECT_EQ(r->blocks, 2u);
  for (std::size_t t = 0; t < kHop; ++t) ASSERT_EQ(r->samples[t], 1000) << t;
  // (new · k + (64 − k) · old) / 64 = 1000 − 31.25k, halves away from zero.
  const std::int16_t blended[] = {1000, 969, 938, 906, 875};
  // k = 1 gives 968.75, rounded to 969; k = 2 gives 937.5, a half, rounded to 938.
  for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(r->samples[kHop + k], blended[k]) << k;
  EXPECT_EQ(r->samples[kHop + 34], -63);  // −62.5
  // Position 63 is the last blended one, at −968.75; from 64 on the new block stands alone.
  EXPECT_EQ(r->samples[kHop + 63], -969);
  EXPECT_EQ(r->samples[kHop + 64], -1000);
  // Head and tail disagree completely: |a − b| / (|a| + |b|) = 1.
  EXPECT_FLOAT_EQ(r->overlap_mismatch, 1.0f);
}

// The overlap mismatch averages ratios, (0 + 1) / 2 for left and right. Pooling the sums of both
// channels would give 1000 / 3000 instead.
TEST(BinkDecode, StereoDctInterleavesAndBlendsWithChannelOffsets) {
  BinkBuilder b;
  BitWriter w;
  constant_block(w, {samples_of(1000), samples_of(0)});
  constant_block(w, {samples_of(1000), samples_of(-1000)});
  b.track(kRate, kBinkDct | kBinkStereo).frame(testing::bink_packet(0, w.bytes()));
  auto r = decode(b.build());
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->channels, 2);
  ASSERT_EQ(r->samples.size(), 4 * kHop);
  EXPECT_EQ(r->samples[0], 1000);
  EXPECT_EQ(r->samples[1], 0);
  // Right channel at overlap position k: S = 1 + 2k, U = 128, old 0, new −1000.
  for (std::size_t k = 0; k < 64; ++k) {
    // The right channel sits one step ahead in the 128-step ramp, so it moves already at k = 0:
    // −1000 · 1 / 128 = −7.8, stored as −8. At k = 63 the new block's weight is 127 / 128.
    const float s = static_cast<float>(1 + 2 * k);
    // −31.25 is the transform output that stands for −1000, before the factor 32768 / 1024 = 32.
    const float out = (-31.25f * s + (128.0f - s) * 0.0f) / 128.0f;
    const float sample = std::round(out / 1024.0f * 32768.0f);
    ASSERT_EQ(r->samples[2 * kHop + 2 * k + 1], sample) << k;
    ASSERT_EQ(r->samples[2 * kHop + 2 * k], 1000) << k;
  }
  // Only the right channel's overlap differs: the left adds 0, the right 1.
  EXPECT_FLOAT_EQ(r->overlap_mismatch, 0.5f);
}

TEST(BinkDecode, TruncatedPacketKeepsTheBlocksBeforeIt) {
  BitWriter w;
  constant_block(w, {samples_of(7)});
  // Taken before the second block is added, since the writer keeps growing. The cut leaves 40 of
  // that block's 112 bytes, so the block has to be dropped whole.
  const std::size_t first_block_bytes = w.bytes().size();
  constant_block(w, {samples_of(9)});
  ByteVec bits = w.take();
  bits.resize(first_block_bytes + 40);
  auto r = decode(mono_file({testing::bink_packet(0, bits), packet_of({{samples_of(11)}})}));
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->samples.size(), 2 * kHop);
  EXPECT_EQ(r->samples[0], 7);
  // Index 64 lies past the overlap, so the value is a plain 11 whatever the blend did before it.
  EXPECT_EQ(r->samples[kHop + 64], 11);
}

// Several table entries may point to one frame, so the output can far exceed what the file size
// suggests; max_samples bounds it. The limit is inclusive: 2880 samples pass at 2880 and are
// refused at 2879.
TEST(BinkDecode, RepeatedFrameEntriesDecodeAgainUpToTheSampleLimit) {
  BinkBuilder b;
  b.track(kRate, kBinkDct).frame(packet_of({{samples_of(3)}})).repeat_frame(0).repeat_frame(0);
  const ByteVec file = b.build();
  auto all = decode(file);
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(all->samples.size(), 3 * kHop);

  BinkOptions limited;
  limited.max_samples = 3 * kHop;
  EXPECT_TRUE(decode(file, limited).ok());
  limited.max_samples = 3 * kHop - 1;
  auto refused = decode(file, limited);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "too many samples");
}

// The second packet directly follows the first inside the same frame. Reading it too would add
// samples, and reading it instead would turn the 4 into an 8.
TEST(BinkDecode, OnlyTheFirstTracksPacketIsRead) {
  BinkBuilder b;
  // Track 0 mono DCT; a second track whose settings must not matter.
  b.track(kRate, kBinkDct).track(44100, kBinkStereo);
  ByteVec frame = packet_of({{samples_of(4)}});
  const ByteVec second = packet_of({{samples_of(8)}});
  frame.insert(frame.end(), second.begin(), second.end());
  b.frame(frame);
  auto r = decode(b.build());
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->channels, 1);
  ASSERT_EQ(r->samples.size(), kHop);
  EXPECT_EQ(r->samples[0], 4);
}

// The defaults act as gain 1/1024 and dc 2, so doubling the gain gives 200 and halving dc gives
// 50.
TEST(BinkDecode, OptionsChangeGainDcAndTransform) {
  const ByteVec file = mono_file({packet_of({{samples_of(100)}})});
  BinkOptions gain;
  gain.gain = 2.0f / 1024;
  EXPECT_EQ(decode(file, gain)->samples[0], 200);
  BinkOptions dc;
  dc.dc = 1.0f;
  EXPECT_EQ(decode(file, dc)->samples[0], 50);
  BinkOptions dct4;
  dct4.dct4 = true;
  // Only a(0): out(n) = 2 · a(0) · cos(π(2n + 1) / 4N), falling from 100.
  auto r = decode(file, dct4);
  EXPECT_EQ(r->samples[0], 100);
  // At n = 959 the cosine is about 0.099, so the expected sample is 10.
  EXPECT_EQ(r->samples[kHop - 1], static_cast<std::int16_t>(std::round(
                                      100.0 * std::cos(std::numbers::pi * (2.0 * (kHop - 1) + 1) / 4096.0))));
}

// Sets an environment variable for one scope. The destructor removes it and does not bring back an
// earlier value. name_ is a borrowed pointer, so the string must outlive the object; the tests
// pass literals.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) { ::setenv(name, value, 1); }
  ~ScopedEnv() { ::unsetenv(name_); }

 private:
  const char* name_;
};

TEST(BinkDecode, ReadsTheSwitchesFromTheEnvironment) {
  const ByteVec file = mono_file({packet_of({{samples_of(100)}})});
  {
    // Twice the gain and half the default dc cancel out: 100 · 2 / 2 = 100.
    ScopedEnv gain("QV7_BINK_GAIN", "0.001953125");  // 2 / 1024
    ScopedEnv dc("QV7_BINK_DC", "1");
    EXPECT_EQ(decode_bink_audio(file)->samples[0], 100);
  }
  {
    ScopedEnv gain("QV7_BINK_GAIN", " 2");  // blanks: not a number, default holds
    ScopedEnv dct4("QV7_BINK_DCT4", "");
    ScopedEnv im("QV7_BINK_IM_SIGN", "1");
    const BinkOptions o = bink_options_from_env();
    EXPECT_FALSE(o.gain.has_value());
    EXPECT_TRUE(o.dct4);
    EXPECT_EQ(o.im_sign, 1.0);
    // The first scope has removed its variable by now, so dc is back at its default.
    EXPECT_EQ(o.dc, 2.0f);
  }
  EXPECT_EQ(decode_bink_audio(file)->samples[0], 100);
}

// The whole text must be a number: an optional sign, digits with an optional point, then an
// optional exponent that has digits of its own. Digits may be missing on one side of the point but
// not on both. Blanks, hex, inf and nan are refused.
TEST(BinkOptions, ParsesPlainDecimalNumbersOnly) {
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"0.5", 0.5}, {"-1", -1.0},     {"2e-3", 2e-3},  {"+1.5", 1.5}, {".25", 0.25},
      {"3.", 3.0},  {"1E2", 100.0},   {"", {}},        {" 1", {}},    {"1 ", {}},
      {"inf", {}},  {"nan", {}},      {"0x10", {}},    {"1e", {}},    {"-", {}},
      {".", {}},    {"1.2.3", {}},    {"--1", {}},     {"1e+", {}},
  };
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(parse_decimal_f64(text), value) << text;
    const auto f = parse_decimal_f32(text);
    EXPECT_EQ(f.has_value(), value.has_value()) << text;
    if (f && value) {
      EXPECT_EQ(*f, static_cast<float>(*value)) << text;
    }
  }
  // Beyond float's largest value, about 3.4e38, the result is empty rather than infinity.
  EXPECT_FALSE(parse_decimal_f32("1e60").has_value());
}

}  // namespace
}  // namespace qv7::audio
