#pragma once
// A test encoder for Bink audio: the exact inverse of the decoder's
// synthesis (forward transform, band quantisers, run-length coefficients,
// block and packet layout), so that a known signal can be encoded, decoded
// and compared. It works out the block layout on its own rather than
// borrowing the decoder's, so the two check each other. It assumes the
// default decoder switches.

#include <array>
#include <cstdint>
#include <vector>

#include "support/bit_writer.h"
#include "support/byte_writer.h"

namespace qv7::testing {

struct BinkEncodeSettings {
  std::uint16_t sample_rate = 22050;
  bool stereo = false;
  bool dct = true;
  char version = 'i';
  unsigned blocks_per_packet = 1;
};

// The encoder's view of the block layout.
struct BinkEncoderLayout {
  std::uint32_t frame_len = 0;
  std::uint32_t overlap_len = 0;
  unsigned decoded_channels = 1;
  float root = 0;
  std::array<float, 96> quants{};
  std::vector<std::uint32_t> band_starts;  // B + 1 entries, the last is N
};
BinkEncoderLayout bink_encoder_layout(const BinkEncodeSettings& settings);

// The 29-bit float nearest to `value` (5-bit exponent, 23-bit mantissa, sign).
void write_bink_float(BitWriter& out, float value);

// Writes one channel's coefficients (N values, as the decoder should end up
// with them before its transform) in the packet syntax.
void write_channel_coefficients(BitWriter& out, const BinkEncoderLayout& layout, bool version_b,
                                const std::vector<double>& coeffs);

// The coefficients whose synthesis gives `values` (N values, in the
// decoder's output units: a sample divided by the gain times 32768).
std::vector<double> forward_dct(const std::vector<double>& values);
std::vector<double> forward_rdft(const std::vector<double>& values);

// The audio packets of `samples` (16-bit scale, channels interleaved).
std::vector<ByteVec> encode_bink_packets(const std::vector<double>& samples,
                                         const BinkEncodeSettings& settings);
// A complete Bink file with one audio track holding `samples`.
ByteVec encode_bink(const std::vector<double>& samples, const BinkEncodeSettings& settings);

// A sine of `frequency` Hz and `amplitude` (16-bit scale) with `frames`
// sample frames; in stereo the right channel has `right_scale` times the
// left's amplitude.
std::vector<double> sine_wave(double frequency, double amplitude, std::uint32_t sample_rate,
                              std::uint32_t frames, bool stereo, double right_scale = 0.5);

}  // namespace qv7::testing
