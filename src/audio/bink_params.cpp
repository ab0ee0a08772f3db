#include "audio/bink_params.h"

#include <cmath>

#include "audio/le_bytes.h"

namespace qv7::audio {
namespace {

constexpr std::array<std::uint32_t, kBinkCriticalFreqCount> kCriticalFreqs = {
    100,  200,  300,  400,  510,  630,  770,  920,  1080,  1270,  1480,  1720,
    2000, 2320, 2700, 3150, 3700, 4400, 5300, 6400, 7700, 9500, 12000, 15500};

constexpr float kQuantStep = 0.15289165f;
constexpr std::uint32_t kOverlapDivisor = 16;

unsigned frame_len_bits_for(std::uint32_t sample_rate) {
  if (sample_rate < 22050) return 9;
  if (sample_rate < 44100) return 10;
  return 11;
}

}  // namespace

BinkParams make_bink_params(std::uint32_t sample_rate, bool stereo, bool dct) {
  BinkParams p;
  p.dct = dct;
  p.frame_len_bits = frame_len_bits_for(sample_rate);
  p.output_channels = stereo ? 2 : 1;
  p.effective_rate = sample_rate;
  if (dct) {
    p.decoded_channels = p.output_channels;
  } else if (stereo) {
    // The RDFT variant carries both channels interleaved in one stream of
    // twice the rate and twice the block length.
    p.frame_len_bits += 1;
    p.effective_rate = sample_rate * 2;
  }
  p.frame_len = std::uint32_t{1} << p.frame_len_bits;
  p.overlap_len = p.frame_len / kOverlapDivisor;
  p.half_rate = p.effective_rate - p.effective_rate / 2;

  const float n = static_cast<float>(p.frame_len);
  const float numerator = dct ? n : 2.0f;
  p.root = numerator / (std::sqrt(n) * kPcmSampleScale);
  for (std::size_t i = 0; i < kBinkQuantCount; ++i) {
    p.quants[i] = std::exp(static_cast<float>(i) * kQuantStep) * p.root;
  }

  p.band_count = kBinkMaxBands;
  for (unsigned b = 1; b <= kBinkCriticalFreqCount; ++b) {
    if (p.half_rate <= kCriticalFreqs[b - 1]) {
      p.band_count = b;
      break;
    }
  }
  // Band starts count the critical frequencies from 1: start i sits at
  // frequency i - 1 of the table. With a rate of 0 there is one band and
  // no division.
  p.band_starts[0] = 2;
  for (unsigned i = 1; i < p.band_count; ++i) {
    const std::uint64_t start =
        std::uint64_t{kCriticalFreqs[i - 1]} * p.frame_len / p.half_rate;
    p.band_starts[i] = static_cast<std::uint32_t>(start & ~std::uint64_t{1});
  }
  p.band_starts[p.band_count] = p.frame_len;
  return p;
}

}  // namespace qv7::audio
