#pragma once
// The decoder's fixed numbers for one track: block length, overlap, band
// layout and quantiser scale, all derived from the sample rate and flags.

#include <array>
#include <cstdint>

namespace qv7::audio {

inline constexpr std::size_t kBinkQuantCount = 96;
inline constexpr std::size_t kBinkCriticalFreqCount = 24;
inline constexpr std::size_t kBinkMaxBands = kBinkCriticalFreqCount + 1;

struct BinkParams {
  bool dct = false;
  unsigned frame_len_bits = 0;
  std::uint32_t frame_len = 0;    // N, samples per decoded channel and block
  std::uint32_t overlap_len = 0;  // N / 16
  unsigned decoded_channels = 1;  // the RDFT variant decodes stereo as one stream
  unsigned output_channels = 1;
  std::uint32_t effective_rate = 0;
  std::uint32_t half_rate = 0;    // effective rate halved, rounded up
  float root = 0;
  std::array<float, kBinkQuantCount> quants{};
  unsigned band_count = 0;                                 // B
  std::array<std::uint32_t, kBinkMaxBands + 1> band_starts{};  // B + 1 used
};

BinkParams make_bink_params(std::uint32_t sample_rate, bool stereo, bool dct);

}  // namespace qv7::audio
