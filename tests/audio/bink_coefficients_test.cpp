/*
 * Checks how one channel's block of coefficients is unpacked from a Bink audio bit stream. The
 * tests write a block in its stream order: two leading floats, an 8-bit quantiser index for each
 * band, then runs of values that share a bit width. decode() feeds the bits to the reader and
 * returns the coefficients with the final bit position, so that a test can check both the values
 * and how much was consumed. The helpers take their sizes from one shared set of parameters.
 */
#include "audio/bink_coefficients.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/bit_writer.h"

namespace qv7::audio {
namespace {

using testing::BitWriter;

// 22050 Hz mono DCT: N 1024, 23 bands starting 2, 8, 18, 26, ...
const BinkParams& mono22050() {
  // Built on the first call and kept, so the helpers and the tests use the same bands and
  // quantisers.
  static const BinkParams p = make_bink_params(22050, false, true);
  return p;
}

// 5 + 23 + 1 = 29 bits. The value is mantissa x 2^(exponent - 23): exponent 21 and mantissa 3 give
// 3 / 4 = 0.75.
void packed_float(BitWriter& w, unsigned exponent, std::uint32_t mantissa, bool negative) {
  w.bits(exponent, 5).bits(mantissa, 23).bit(negative);
}

void band_indices(BitWriter& w, std::vector<std::uint8_t> indices) {
  // Bands that a test leaves out get index 0. The reader expects an index for each of the 23 bands
  // before the first run.
  indices.resize(mono22050().band_count, 0);
  for (auto i : indices) w.bits(i, 8);
}

// Zero-width runs of 8 from coefficient `from` to the end.
void zero_runs(BitWriter& w, std::uint32_t from) {
  // A run here is a clear flag and a 4-bit width, 5 bits in all. From 2 to 1024 that makes 128
  // runs, the last of which goes past the end and is cut there.
  for (std::uint32_t i = from; i < mono22050().frame_len; i += 8) w.bit(false).bits(0, 4);
}

struct Decoded {
  bool ok;
  std::vector<float> coeffs;
  std::uint64_t position;
};

Decoded decode(const BitWriter& w, bool version_b = false) {
  BitReader r(w.bytes());
  // Filled with 99 so that a coefficient the reader failed to write cannot pass for a zero.
  Decoded d{false, std::vector<float>(mono22050().frame_len, 99.0f), 0};
  d.ok = read_channel_coefficients(r, mono22050(), version_b, d.coeffs);
  d.position = r.position();
  return d;
}

TEST(BinkFloat, ReadsExponentMantissaAndSign) {
  struct Case {
    unsigned e;
    std::uint32_t m;
    bool negative;
    float value;
  };
  const Case cases[] = {
      {23, 5, false, 5.0f},
      {21, 3, true, -0.75f},
      {0, 1, false, std::ldexp(1.0f, -23)},
      {31, 0x7FFFFF, true, -std::ldexp(static_cast<float>(0x7FFFFF), 8)},
      {0, 0, false, 0.0f},
  };
  for (const Case& c : cases) {
    BitWriter w;
    packed_float(w, c.e, c.m, c.negative);
    BitReader r(w.bytes());
    EXPECT_EQ(read_bink_float(r), c.value) << c.e << " " << c.m;
    EXPECT_EQ(r.position(), 29u);
  }
}

TEST(BinkCoefficients, WidthZeroRunsLeaveZerosAndReadNoValues) {
  BitWriter w;
  packed_float(w, 23, 5, true);
  packed_float(w, 24, 3, false);
  band_indices(w, {});
  zero_runs(w, 2);
  const Decoded d = decode(w);
  ASSERT_TRUE(d.ok);
  const float root = mono22050().root;
  EXPECT_EQ(d.coeffs[0], -5.0f * root);
  // Exponent 24 doubles the mantissa, so 3 becomes 6. Both leading values are then scaled by root.
  EXPECT_EQ(d.coeffs[1], 6.0f * root);
  for (std::size_t i = 2; i < d.coeffs.size(); ++i) ASSERT_EQ(d.coeffs[i], 0.0f) << i;
  // Two packed floats of 29 bits, 23 indices of 8 bits and 128 runs of 5 bits: 882 in all.
  EXPECT_EQ(d.position, 58u + 8 * 23 + 128 * 5);
}

TEST(BinkCoefficients, ValuesTakeSignBitsOnlyWhenNonZeroAndFollowBandQuantisers) {
  const BinkParams& p = mono22050();
  BitWriter w;
  packed_float(w, 0, 0, false);
  packed_float(w, 0, 0, false);
  // Band 0 covers 2 to 7 with quantiser 0 and band 1 starts at 8 with quantiser 10. The width
  // belongs to the run and the quantiser to the band, so the two may change at different places.
  band_indices(w, {0, 10});
  // One run over 2..9 of width 3; band 1 starts at 8 inside it.
  w.bit(false).bits(3, 4);
  w.bits(1, 3).bit(true);   // 2: −1 · q0
  w.bits(0, 3);             // 3: zero, no sign bit
  w.bits(7, 3).bit(false);  // 4: 7 · q0
  w.bits(0, 3).bits(0, 3).bits(0, 3);
  w.bits(2, 3).bit(false);  // 8: 2 · q10
  w.bits(5, 3).bit(true);   // 9: −5 · q10
  zero_runs(w, 10);
  const Decoded d = decode(w);
  ASSERT_TRUE(d.ok);
  const std::vector<float> expected = {0,  0, -p.quants[0], 0, 7 * p.quants[0], 0,
                                       0,  0, 2 * p.quants[10], -5 * p.quants[10], 0};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(d.coeffs[i], expected[i]) << i;
  EXPECT_EQ(d.position, w.bit_count());
}

TEST(BinkCoefficients, QuantiserIndexAbove95UsesTheLastEntry) {
  const BinkParams& p = mono22050();
  BitWriter w;
  packed_float(w, 0, 0, false);
  packed_float(w, 0, 0, false);
  // 200 is beyond the table and must act like 95. The 255 belongs to the band from 18 on, where
  // the runs have width zero.
  band_indices(w, {200, 95, 255});
  // Two runs of width 1 cover 2 to 9 and 10 to 17, giving the first two bands the value +1 times
  // their quantiser.
  w.bit(false).bits(1, 4);
  for (int i = 0; i < 8; ++i) w.bits(1, 1).bit(false);
  w.bit(false).bits(1, 4);
  for (int i = 0; i < 8; ++i) w.bits(1, 1).bit(false);
  zero_runs(w, 18);
  const Decoded d = decode(w);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.coeffs[2], p.quants[95]);
  EXPECT_EQ(d.coeffs[8], p.quants[95]);
  EXPECT_EQ(d.coeffs[17], p.quants[95]);
  EXPECT_EQ(d.coeffs[18], 0.0f);
}

TEST(BinkCoefficients, LongRunsUseTheRunTable) {
  const BinkParams& p = mono22050();
  BitWriter w;
  packed_float(w, 0, 0, false);
  packed_float(w, 0, 0, false);
  band_indices(w, {});
  // A set flag is followed by a 4-bit index into the run table and then the 4-bit width. Entry 0
  // stands for 2 groups of eight, entry 15 for 64.
  w.bit(true).bits(0, 4).bits(1, 4);  // 8 · 2 = 16 values of width 1
  for (int i = 0; i < 16; ++i) w.bits(1, 1).bit(false);
  w.bit(true).bits(15, 4).bits(0, 4);  // 8 · 64 = 512 zeros: 18 .. 529
  w.bit(true).bits(15, 4).bits(0, 4);  // capped at N: 530 .. 1023
  const Decoded d = decode(w);
  ASSERT_TRUE(d.ok);
  for (std::size_t i = 2; i < 18; ++i) EXPECT_EQ(d.coeffs[i], p.quants[0]) << i;
  EXPECT_EQ(d.coeffs[18], 0.0f);
  // The last run would reach 1042 but stops at 1024, and no further bits are read.
  EXPECT_EQ(d.position, w.bit_count());
}

TEST(BinkCoefficients, VersionBReadsRawFloats) {
  BitWriter w;
  // Version B stores the two leading values as 32-bit floats, 64 bits instead of 58. The indices
  // and runs keep their form.
  w.f32(1.5f).f32(-0.25f);
  band_indices(w, {});
  zero_runs(w, 2);
  const Decoded d = decode(w, true);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.coeffs[0], 1.5f * mono22050().root);
  EXPECT_EQ(d.coeffs[1], -0.25f * mono22050().root);
  EXPECT_EQ(d.position, 64u + 8 * 23 + 128 * 5);
}

TEST(BinkCoefficients, RunningOutOfBitsDropsTheBlock) {
  // Too few bits for the two leading coefficients.
  for (const auto& [bits, version_b] : {std::pair{57u, false}, std::pair{63u, true}}) {
    BitWriter w;
    w.bits(0, bits);
    EXPECT_FALSE(decode(w, version_b).ok) << bits;
  }
  // Leading coefficients but not all quantisers.
  BitWriter no_quants;
  no_quants.bits(0, 29).bits(0, 29).bits(0, 8 * 23 - 1);
  EXPECT_FALSE(decode(no_quants).ok);
  // A run that reads past the end of the packet.
  BitWriter cut;
  cut.bits(0, 29).bits(0, 29);
  band_indices(cut, {});
  // Width 15 calls for eight values of 15 bits, with a sign bit after each non-zero one, but a
  // single value is written.
  cut.bit(false).bits(15, 4).bits(0x7FFF, 15);
  EXPECT_FALSE(decode(cut).ok);
  // The same, when the stream ends exactly after the last run, is fine.
  BitWriter exact;
  exact.bits(0, 29).bits(0, 29);
  band_indices(exact, {});
  zero_runs(exact, 2);
  EXPECT_TRUE(decode(exact).ok);
}

}  // namespace
}  // namespace qv7::audio
