/*
 * Checks the block layout, band edges and scale factors that make_bink_params derives from a
 * track's rate, channel count and transform. One table-driven test runs over several formats and
 * also checks relations that must hold in each of them; two further tests work through a single
 * format, 22050 Hz mono DCT, number by number.
 */
#include "audio/bink_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace qv7::audio {
namespace {

struct ParamCase {
  std::string name;
  std::uint32_t rate;
  bool stereo;
  bool dct;
  std::uint32_t frame_len;
  unsigned decoded_channels;
  unsigned output_channels;
  std::uint32_t effective_rate;
  std::uint32_t half_rate;
  unsigned bands;
};

// GoogleTest finds this overload by argument lookup and prints the case name in failures instead
// of the struct's raw bytes.
void PrintTo(const ParamCase& c, std::ostream* os) { *os << c.name; }

class BinkParamsTable : public ::testing::TestWithParam<ParamCase> {};

TEST_P(BinkParamsTable, DerivesBlockAndBandLayout) {
  const ParamCase& c = GetParam();
  const BinkParams p = make_bink_params(c.rate, c.stereo, c.dct);
  EXPECT_EQ(p.frame_len, c.frame_len);
  EXPECT_EQ(p.frame_len, 1u << p.frame_len_bits);
  EXPECT_EQ(p.overlap_len, c.frame_len / 16);
  EXPECT_EQ(p.decoded_channels, c.decoded_channels);
  EXPECT_EQ(p.output_channels, c.output_channels);
  EXPECT_EQ(p.effective_rate, c.effective_rate);
  EXPECT_EQ(p.half_rate, c.half_rate);
  EXPECT_EQ(p.band_count, c.bands);
  EXPECT_EQ(p.band_starts[0], 2u);
  EXPECT_EQ(p.band_starts[p.band_count], p.frame_len);
  // Starts must rise strictly, so no band is empty, and the closing entry equals the block length.
  for (unsigned b = 0; b < p.band_count; ++b) {
    EXPECT_LT(p.band_starts[b], p.band_starts[b + 1]) << b;
    EXPECT_EQ(p.band_starts[b] % 2, 0u) << b;
  }
  const float n = static_cast<float>(p.frame_len);
  // An exact comparison: the expected value repeats the float arithmetic, so a different precision
  // or order of operations may fail here.
  EXPECT_EQ(p.root, (c.dct ? n : 2.0f) / (std::sqrt(n) * 32768.0f));
}

// 22049 lies one below 22050 and drops the block from 1024 to 512. Stereo without the DCT is
// decoded as one interleaved channel, so rate and block length double: 22050 becomes 44100 and
// 1024 becomes 2048. Odd rates halve upwards, 11025 to 5513, and rate 0 still leaves one band.
INSTANTIATE_TEST_SUITE_P(
    Rates, BinkParamsTable,
    ::testing::Values(
        // 960 samples per block: N − N/16.
        ParamCase{"Mono22050Dct", 22050, false, true, 1024, 1, 1, 22050, 11025, 23},
        ParamCase{"Stereo22050Rdft", 22050, true, false, 2048, 1, 2, 44100, 22050, 25},
        ParamCase{"Stereo22050Dct", 22050, true, true, 1024, 2, 2, 22050, 11025, 23},
        ParamCase{"Mono44100Dct", 44100, false, true, 2048, 1, 1, 44100, 22050, 25},
        ParamCase{"Mono16000Dct", 16000, false, true, 512, 1, 1, 16000, 8000, 22},
        ParamCase{"Mono22049Rdft", 22049, false, false, 512, 1, 1, 22049, 11025, 23},
        ParamCase{"Stereo44100Rdft", 44100, true, false, 4096, 1, 2, 88200, 44100, 25},
        ParamCase{"Odd11025", 11025, false, true, 512, 1, 1, 11025, 5513, 20},
        ParamCase{"RateZero", 0, false, true, 512, 1, 1, 0, 0, 1}),
    [](const auto& info) { return info.param.name; });

// A start is frequency · N / half rate, cut down to an even number. Entry 0 is fixed at 2, because
// coefficients 0 and 1 are stored apart from the bands.
TEST(BinkParams, BandStartsCountCriticalFrequenciesFromOne) {
  const BinkParams p = make_bink_params(22050, false, true);
  ASSERT_EQ(p.band_count, 23u);
  EXPECT_EQ(p.band_starts[0], 2u);
  EXPECT_EQ(p.band_starts[1], 8u);   // 100 · 1024 / 11025 = 9.3, even: 8
  EXPECT_EQ(p.band_starts[2], 18u);  // 200 · 1024 / 11025 = 18.6
  EXPECT_EQ(p.band_starts[3], 26u);  // 300 · 1024 / 11025 = 27.9, even: 26
  EXPECT_EQ(p.band_starts[22], 882u);  // 9500 · 1024 / 11025 = 882.4
  EXPECT_EQ(p.band_starts[23], 1024u);
}

// Each step multiplies by e^0.15289165, about 1.165, so entry 95 is roughly two million times
// root.
TEST(BinkParams, QuantiserTableGrowsGeometricallyFromRoot) {
  const BinkParams p = make_bink_params(22050, false, true);
  EXPECT_EQ(p.root, 1.0f / 1024);  // 1024 / (32 · 32768)
  EXPECT_EQ(p.quants[0], p.root);
  EXPECT_EQ(p.quants[95], std::exp(95.0f * 0.15289165f) * p.root);
  EXPECT_NEAR(p.quants[1] / p.quants[0], 1.16519, 1e-4);
}

}  // namespace
}  // namespace qv7::audio
