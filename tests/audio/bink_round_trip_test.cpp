// Encode a known signal with the test encoder, decode it, compare.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "audio/bink.h"
#include "audio/bink_container.h"
#include "support/bink_encoder.h"

namespace qv7::audio {
namespace {

using testing::BinkEncodeSettings;

// Signal-to-noise ratio of one channel in interleaved data: start at its index and step by the
// channel count. The loop runs over the reference, so decoded must be at least as long; extra
// decoded samples are ignored.
double snr_db(const std::vector<double>& reference, const std::vector<std::int16_t>& decoded,
              std::size_t channel, std::size_t channels) {
  double signal = 0, noise = 0;
  for (std::size_t i = channel; i < reference.size(); i += channels) {
    const double d = reference[i] - decoded[i];
    signal += reference[i] * reference[i];
    noise += d * d;
  }
  // Identical signals would divide by zero, so they get a value far above any threshold used here.
  if (noise == 0) return 1000;
  return 10.0 * std::log10(signal / noise);
}

struct RoundTripCase {
  std::string name;
  BinkEncodeSettings settings;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class BinkRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Takes a signal through encoder and decoder, then checks the format fields, the length, the
// quality of each channel, the channel order, the block statistics and the duration probe against
// one another.
TEST_P(BinkRoundTrip, SineComesBackWithHighSnrAndChannelsInOrder) {
  const BinkEncodeSettings& s = GetParam().settings;
  // At 22050 Hz this is 4410 frames, several blocks long, so the overlaps are exercised too.
  const std::uint32_t frames = s.sample_rate / 5;  // 0.2 s
  // The last argument scales the right channel to a quarter of the left, which the channel order
  // check below relies on.
  const auto signal = testing::sine_wave(440.0, 12000.0, s.sample_rate, frames, s.stereo, 0.25);
  const auto file = testing::encode_bink(signal, s);

  auto result = decode_bink_audio(file, BinkOptions{});
  ASSERT_TRUE(result.ok()) << result.error();
  const BinkAudio& audio = *result;
  const std::size_t channels = s.stereo ? 2 : 1;
  EXPECT_EQ(audio.channels, channels);
  EXPECT_EQ(audio.sample_rate, s.sample_rate);
  EXPECT_EQ(audio.dct, s.dct);
  EXPECT_EQ(audio.version_b, s.version == 'b');
  // A fatal check, because snr_db indexes the decoded samples up to the signal's length.
  ASSERT_GE(audio.samples.size(), signal.size());
  // Output comes in whole blocks: 4410 mono samples need at least five blocks of 960, or 4800. The
  // largest block here yields 3840 values, so 4096 leaves room for one block of padding.
  EXPECT_LT(audio.samples.size(), signal.size() + 4096);

  for (std::size_t ch = 0; ch < channels; ++ch) {
    const double snr = snr_db(signal, audio.samples, ch, channels);
    // 40 dB means the noise has at most 1/10000 of the signal's power, about 1/100 of its
    // amplitude.
    EXPECT_GT(snr, 40.0) << "channel " << ch;
  }
  if (channels == 2) {
    // Left is four times as loud as right: a swap would show at once.
    double left = 0, right = 0;
    for (std::size_t i = 0; i + 1 < signal.size(); i += 2) {
      left += std::abs(audio.samples[i]);
      right += std::abs(audio.samples[i + 1]);
    }
    // The true ratio is 4, and 3.5 leaves room for coding noise; swapped channels would give about
    // 0.25.
    EXPECT_GT(left, 3.5 * right);
  }
  // A continuous sine: the blocks agree where they overlap.
  EXPECT_GT(audio.blocks, 1u);
  EXPECT_LT(audio.overlap_mismatch, 0.01f);
  // Roughness runs over the interleaved samples, so only mono is smooth.
  EXPECT_GT(audio.roughness, 0.0f);
  if (channels == 1) {
    EXPECT_LT(audio.roughness, 0.1f);
  }

  // The packets' decoded byte counts give the decoded length.
  const auto seconds = bink_duration(file);
  ASSERT_TRUE(seconds.has_value());
  EXPECT_FLOAT_EQ(*seconds, static_cast<float>(audio.samples.size()) /
                                static_cast<float>(s.sample_rate * channels));
}

// Both transforms, mono and stereo, and both header versions occur. Stereo without the DCT needs
// its own cases, since it codes the interleaved channels as one.
INSTANTIATE_TEST_SUITE_P(
    Variants, BinkRoundTrip,
    ::testing::Values(
        RoundTripCase{"MonoDct22050", {22050, false, true, 'i', 1}},
        RoundTripCase{"StereoDct44100", {44100, true, true, 'i', 2}},
        RoundTripCase{"StereoRdft44100", {44100, true, false, 'i', 1}},
        RoundTripCase{"StereoRdft22050", {22050, true, false, 'i', 3}},
        RoundTripCase{"MonoRdft16000", {16000, false, false, 'i', 1}},
        RoundTripCase{"MonoDctVersionB", {22050, false, true, 'b', 2}},
        RoundTripCase{"StereoRdftVersionB", {32000, true, false, 'b', 1}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qv7::audio
