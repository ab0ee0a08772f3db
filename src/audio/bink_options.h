#pragma once
// The decoder's tuning knobs and where they come from: the QV7_BINK_*
// environment switches, or a test that sets them directly.

#include <cstdint>
#include <optional>
#include <string_view>

namespace qv7::audio {

// A WAV file's data must fit its 32-bit size fields next to the 44-byte
// header; longer output is refused rather than written with wrapped sizes.
inline constexpr std::uint64_t kMaxWavDataBytes = (std::uint64_t{1} << 32) - 44;
inline constexpr std::uint64_t kMaxBinkSamples = kMaxWavDataBytes / 2;

struct BinkOptions {
  std::optional<float> gain;  // QV7_BINK_GAIN; unset means 1 / N
  double im_sign = -1.0;      // QV7_BINK_IM_SIGN
  float dc = 2.0f;            // QV7_BINK_DC
  bool dct4 = false;          // QV7_BINK_DCT4 (presence)
  std::uint64_t max_samples = kMaxBinkSamples;
};

// Reads the switches from the environment now.
BinkOptions bink_options_from_env();

// A decimal number with optional sign, fraction and exponent ("0.5", "-1",
// "2e-3"), nothing around it; none for anything else, "inf" and "nan"
// included, and for values outside the type's range.
std::optional<float> parse_decimal_f32(std::string_view text);
std::optional<double> parse_decimal_f64(std::string_view text);

}  // namespace qv7::audio
