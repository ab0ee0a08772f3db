/*
 * Unpacks one channel's coefficients from the bit stream and scales them ready for the inverse
 * transform. Two leading floats come first, then one quantiser index per band, then runs of
 * equally wide integers, each multiplied by the quantiser of its band. Every read advances the
 * shared BitReader, so the order and number of bits read must match the stream exactly.
 */
#include "audio/bink_coefficients.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace qv7::audio {
namespace {

constexpr unsigned kExponentBits = 5;
constexpr unsigned kMantissaBits = 23;
constexpr int kMantissaScaleBits = 23;
constexpr unsigned kQuantIndexBits = 8;
constexpr unsigned kRunIndexBits = 4;
constexpr unsigned kWidthBits = 4;
constexpr unsigned kBaseRunLength = 8;
// Bits needed before the two leading coefficients: two raw floats, or two
// 29-bit floats.
constexpr std::int64_t kLeadBitsRaw = 64;
constexpr std::int64_t kLeadBitsPacked = 58;
constexpr std::array<std::uint32_t, 16> kRunLengths = {2,  3,  4,  5,  6,  8,  9,  10,
                                                       11, 12, 13, 14, 15, 16, 32, 64};

}  // namespace

float read_bink_float(BitReader& bits) {
  const int exponent = static_cast<int>(bits.read(kExponentBits));
  const float mantissa = static_cast<float>(bits.read(kMantissaBits));
  // Exponent 24 and mantissa 3 give 2^1 * 3 = 6.
  const float value = std::pow(2.0f, static_cast<float>(exponent - kMantissaScaleBits)) * mantissa;
  return bits.read_bit() ? -value : value;
}

void read_band_quants(BitReader& bits, const BinkParams& params, std::span<float> out) {
  for (unsigned b = 0; b < params.band_count; ++b) {
    const std::uint32_t index = std::min<std::uint32_t>(bits.read(kQuantIndexBits),
                                                        kBinkQuantCount - 1);
    out[b] = params.quants[index];
  }
}

bool read_channel_coefficients(BitReader& bits, const BinkParams& params, bool version_b,
                               std::span<float> coeffs) {
  // Zero-width runs and zero values below write nothing and rely on this fill.
  std::fill(coeffs.begin(), coeffs.end(), 0.0f);
  if (bits.bits_left() < (version_b ? kLeadBitsRaw : kLeadBitsPacked)) return false;
  for (unsigned c = 0; c < 2; ++c) {
    const float lead = version_b ? std::bit_cast<float>(bits.read(32)) : read_bink_float(bits);
    coeffs[c] = lead * params.root;
  }

  const unsigned bands = params.band_count;
  if (bits.bits_left() < static_cast<std::int64_t>(kQuantIndexBits) * bands) return false;
  std::array<float, kBinkMaxBands> quants{};
  read_band_quants(bits, params, quants);

  const std::uint32_t n = params.frame_len;
  const auto& starts = params.band_starts;
  unsigned k = 0;
  float q = 0.0f;
  // The first band also starts at 2, so q is set before its first use.
  std::uint32_t i = 2;
  while (i < n) {
    std::uint32_t length = kBaseRunLength;
    // Without the flag a run covers 8 coefficients; with it, index 5 gives 8 * 8 = 64. The last
    // run is cut at n.
    if (bits.read_bit()) length = kBaseRunLength * kRunLengths[bits.read(kRunIndexBits)];
    const std::uint32_t end = std::min(i + length, n);
    const unsigned width = bits.read(kWidthBits);
    // The run stays zero, but bands starting inside it must still be passed, or later values would
    // use an old quantiser.
    if (width == 0) {
      while (k < bands && starts[k] < end) q = quants[k++];
      i = end;
    } else {
      for (; i < end; ++i) {
        if (k < bands && starts[k] == i) q = quants[k++];
        const std::uint32_t v = bits.read(width);
        // Only nonzero values carry a sign bit; reading one after a zero would shift the rest of
        // the stream.
        if (v != 0) {
          const float c = static_cast<float>(v) * q;
          coeffs[i] = bits.read_bit() ? -c : c;
        }
      }
    }
    // Checked once per run: a negative count means the run read past the packet's end.
    if (bits.bits_left() < 0) return false;
  }
  return true;
}

}  // namespace qv7::audio
