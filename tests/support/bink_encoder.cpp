/*
 * Turns sample values into Bink audio packets by running the synthesis backwards. The settings
 * first fix a block layout: length, overlap, quantiser steps and band edges. encode_bink_packets
 * then cuts the samples into overlapping blocks, puts each through the forward DCT or RDFT, and
 * has the coefficients quantised and written as bits. Finished packets become the frames of a
 * one-track file built by BinkBuilder. The layout is shared by every step, so the transform
 * length, band edges and steps must come from the same settings.
 */
#include "support/bink_encoder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "support/bink_builder.h"

namespace qv7::testing {
namespace {

// Upper band edges in Hz, ascending; the search for the band count relies on that order.
constexpr std::array<std::uint32_t, 24> kCritical = {
    100,  200,  300,  400,  510,  630,  770,  920,  1080,  1270,  1480,  1720,
    2000, 2320, 2700, 3150, 3700, 4400, 5300, 6400, 7700, 9500, 12000, 15500};
constexpr std::uint32_t kMaxValue = 32767;  // 15-bit run width
constexpr double kDcFactor = 2.0;           // the decoder's default

// Bits needed to hold v: 0 needs 0, 5 needs 3, 32767 needs 15.
unsigned bit_length(std::uint32_t v) {
  unsigned n = 0;
  while (v != 0) ++n, v >>= 1;
  return n;
}

}  // namespace

// Stereo RDFT is coded as one interleaved stream, so it gets twice the rate and twice the block
// length; stereo DCT keeps two separate streams. For 22050 Hz mono DCT, N is 1024, the overlap 64
// and half the rate 11025; the first edge to reach that is 12000, at index 22, which gives 23
// bands.
BinkEncoderLayout bink_encoder_layout(const BinkEncodeSettings& s) {
  BinkEncoderLayout l;
  unsigned bits = s.sample_rate < 22050 ? 9 : s.sample_rate < 44100 ? 10 : 11;
  std::uint32_t rate = s.sample_rate;
  l.decoded_channels = s.dct && s.stereo ? 2 : 1;
  if (!s.dct && s.stereo) {
    bits += 1;
    rate *= 2;
  }
  l.frame_len = 1u << bits;
  l.overlap_len = l.frame_len / 16;
  const std::uint32_t half = (rate + 1) / 2;
  const float n = static_cast<float>(l.frame_len);
  l.root = (s.dct ? n : 2.0f) / (std::sqrt(n) * 32768.0f);
  // Steps grow geometrically, each about 1.165 times the one before, starting at root itself.
  for (std::size_t i = 0; i < l.quants.size(); ++i) {
    l.quants[i] = std::exp(static_cast<float>(i) * 0.15289165f) * l.root;
  }
  unsigned bands = 25;
  for (unsigned b = 0; b < kCritical.size(); ++b) {
    if (half <= kCritical[b]) {
      bands = b + 1;
      break;
    }
  }
  l.band_starts.push_back(2);
  // Edges turn from Hz into coefficient indices and round down to even: 100 Hz at N = 1024 and
  // half = 11025 gives 9, stored as 8. Band 0 starts at 2 because the first two coefficients are
  // written apart as floats.
  for (unsigned i = 1; i < bands; ++i) {
    l.band_starts.push_back(
        static_cast<std::uint32_t>(std::uint64_t{kCritical[i - 1]} * l.frame_len / half) & ~1u);
  }
  l.band_starts.push_back(l.frame_len);
  return l;
}

// The stored value is mantissa · 2^(exponent − 23). Taking the smallest exponent whose mantissa
// fits 23 bits keeps the most precision: 1.0 overflows at exponent 0 and becomes exponent 1,
// mantissa 4194304.
void write_bink_float(BitWriter& out, float value) {
  const double magnitude = std::fabs(static_cast<double>(value));
  unsigned exponent = 0;
  std::uint64_t mantissa = 0;
  if (magnitude > 0) {
    for (exponent = 0; exponent < 32; ++exponent) {
      mantissa = static_cast<std::uint64_t>(std::llround(std::ldexp(magnitude, 23 - static_cast<int>(exponent))));
      if (mantissa < (1u << 23)) break;
    }
    // No exponent fitted, so the largest magnitude the format holds, 2^31 − 256, stands in.
    if (exponent == 32) exponent = 31, mantissa = (1u << 23) - 1;
  }
  out.bits(exponent, 5).bits(static_cast<std::uint32_t>(mantissa), 23).bit(value < 0);
}

// Order matters to the reader of the stream: two lead floats, one 8-bit step index per band, then
// the runs. `coeffs` must hold l.frame_len values.
void write_channel_coefficients(BitWriter& out, const BinkEncoderLayout& l, bool version_b,
                                const std::vector<double>& coeffs) {
  for (int c = 0; c < 2; ++c) {
    const float lead = static_cast<float>(coeffs[c] / static_cast<double>(l.root));
    if (version_b) {
      out.f32(lead);
    } else {
      write_bink_float(out, lead);
    }
  }
  const std::size_t bands = l.band_starts.size() - 1;
  std::vector<float> q(l.frame_len, 0.0f);
  for (std::size_t b = 0; b < bands; ++b) {
    double peak = 0;
    for (std::uint32_t i = l.band_starts[b]; i < l.band_starts[b + 1]; ++i) {
      peak = std::max(peak, std::fabs(coeffs[i]));
    }
    // Picks the finest step that keeps the band's peak within 15 bits. A peak of 50000 · root
    // needs index 3, where it quantises to about 31600; a silent band stays at 0.
    unsigned index = 0;
    while (index < 95 && std::llround(peak / l.quants[index]) > kMaxValue) ++index;
    out.bits(index, 8);
    // Steps are spread out per coefficient because runs of eight start at 2, 10, 18 and so on, and
    // may cross a band edge.
    for (std::uint32_t i = l.band_starts[b]; i < l.band_starts[b + 1]; ++i) q[i] = l.quants[index];
  }
  // Runs of the base length 8 (flag bit 0), each with the width its
  // largest value needs.
  for (std::uint32_t i = 2; i < l.frame_len; i += 8) {
    // The last run is short: with N = 1024 it starts at 1018 and holds six values.
    const std::uint32_t end = std::min<std::uint32_t>(i + 8, l.frame_len);
    std::array<std::uint32_t, 8> values{};
    std::uint32_t peak = 0;
    for (std::uint32_t j = i; j < end; ++j) {
      // The clamp matters when even step 95 is too fine; it keeps the width at 15 or less, which
      // the 4-bit width field can hold.
      const double v = std::min<double>(std::llround(std::fabs(coeffs[j]) / q[j]), kMaxValue);
      values[j - i] = static_cast<std::uint32_t>(v);
      peak = std::max(peak, values[j - i]);
    }
    const unsigned width = bit_length(peak);
    out.bit(false).bits(width, 4);
    // A run of zeros ends after its width field, with neither values nor signs.
    if (width == 0) continue;
    for (std::uint32_t j = i; j < end; ++j) {
      out.bits(values[j - i], width);
      if (values[j - i] != 0) out.bit(coeffs[j] < 0);
    }
  }
}

// The angle πk(2t + 1)/2N repeats after 4N table steps, hence the table size and the modulo.
std::vector<double> forward_dct(const std::vector<double>& y) {
  // Inverse of out(n) = 2·a(0) + sum over k ≥ 1 of a(k) cos(πk(2n + 1) / 2N).
  const std::size_t n = y.size();
  std::vector<double> table(4 * n);
  for (std::size_t m = 0; m < table.size(); ++m) {
    table[m] = std::cos(std::numbers::pi * static_cast<double>(m) / (2.0 * static_cast<double>(n)));
  }
  std::vector<double> a(n);
  for (std::size_t k = 0; k < n; ++k) {
    double sum = 0;
    for (std::size_t t = 0; t < n; ++t) sum += y[t] * table[(k * (2 * t + 1)) % (4 * n)];
    a[k] = 2.0 * sum / static_cast<double>(n);
  }
  // The constant term enters the synthesis as 2·a(0), not through a cosine sum. For a constant
  // input of 6 the loop gives 12, this makes it 3, and synthesis returns 6.
  a[0] /= 2.0 * kDcFactor;
  return a;
}

// Slots 0 and 1 hold the constant and the alternating term, which have no sine partner; the other
// pairs are cosine, then sine. N must be even.
std::vector<double> forward_rdft(const std::vector<double>& y) {
  // Inverse of out(n) = a(0)/2 + a(1)(−1)^n/2
  //                   + sum over 0 < m < N/2 of a(2m) cos(2πmn/N) + a(2m+1) sin(2πmn/N).
  const std::size_t n = y.size();
  std::vector<double> cos_table(n), sin_table(n);
  for (std::size_t j = 0; j < n; ++j) {
    const double angle = 2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(n);
    cos_table[j] = std::cos(angle);
    sin_table[j] = std::sin(angle);
  }
  const double scale = 2.0 / static_cast<double>(n);
  std::vector<double> a(n);
  for (std::size_t t = 0; t < n; ++t) {
    a[0] += y[t];
    a[1] += (t % 2 == 0) ? y[t] : -y[t];
  }
  a[0] *= scale;
  a[1] *= scale;
  for (std::size_t m = 1; m < n / 2; ++m) {
    double c = 0, s = 0;
    for (std::size_t t = 0; t < n; ++t) {
      c += y[t] * cos_table[(m * t) % n];
      s += y[t] * sin_table[(m * t) % n];
    }
    a[2 * m] = scale * c;
    a[2 * m + 1] = scale * s;
  }
  return a;
}

// Blocks advance by N minus the overlap, and the count rounds up: 2000 mono samples at N = 1024
// and hop 960 take 3 blocks, with zeros past the end. Empty input gives no packets.
std::vector<ByteVec> encode_bink_packets(const std::vector<double>& samples,
                                         const BinkEncodeSettings& s) {
  const BinkEncoderLayout l = bink_encoder_layout(s);
  const unsigned out_channels = s.stereo ? 2 : 1;
  const unsigned streams = l.decoded_channels;
  // Each decoded stream: one channel (DCT), or everything interleaved (RDFT).
  const std::size_t stream_len = samples.size() / streams;
  const std::uint32_t hop = l.frame_len - l.overlap_len;
  const std::size_t blocks = (stream_len + hop - 1) / hop;
  // Output units: the decoder scales by gain (1/N) and 32768.
  const double to_units = static_cast<double>(l.frame_len) / 32768.0;
  (void)out_channels;

  std::vector<ByteVec> packets;
  BitWriter bits;
  unsigned in_packet = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    if (s.dct) bits.bits(0, 2);
    for (unsigned ch = 0; ch < streams; ++ch) {
      // Block b reproduces stream samples b·hop ... b·hop + N − 1; the next
      // block's head overlaps this one's tail with the same values.
      std::vector<double> window(l.frame_len, 0.0);
      for (std::uint32_t t = 0; t < l.frame_len; ++t) {
        const std::size_t at = b * hop + t;
        if (at < stream_len) window[t] = samples[at * streams + ch] * to_units;
      }
      const auto coeffs = s.dct ? forward_dct(window) : forward_rdft(window);
      write_channel_coefficients(bits, l, s.version == 'b', coeffs);
    }
    // Each block is padded to 32 bits, so the next one in the same packet starts on a word
    // boundary.
    bits.align_32();
    if (++in_packet == s.blocks_per_packet || b + 1 == blocks) {
      // Counts whole hops at two bytes a sample, so the padding in the last block is included: one
      // mono block with hop 960 declares 1920 bytes.
      const auto decoded_bytes = static_cast<std::uint32_t>(in_packet * hop * streams * 2);
      packets.push_back(bink_packet(decoded_bytes, bits.take()));
      // take() moves the bytes out but leaves the bit count standing; a fresh writer starts the
      // next packet with both at zero.
      bits = BitWriter();
      in_packet = 0;
    }
  }
  return packets;
}

ByteVec encode_bink(const std::vector<double>& samples, const BinkEncodeSettings& s) {
  BinkBuilder builder;
  std::uint16_t flags = 0;
  if (s.stereo) flags |= kBinkStereo;
  if (s.dct) flags |= kBinkDct;
  builder.version(s.version).track(s.sample_rate, flags);
  for (const ByteVec& p : encode_bink_packets(samples, s)) builder.frame(p);
  return builder.build();
}

std::vector<double> sine_wave(double frequency, double amplitude, std::uint32_t sample_rate,
                              std::uint32_t frames, bool stereo, double right_scale) {
  std::vector<double> out;
  out.reserve(stereo ? 2 * frames : frames);
  for (std::uint32_t i = 0; i < frames; ++i) {
    const double v = amplitude * std::sin(2.0 * std::numbers::pi * frequency * i / sample_rate);
    out.push_back(v);
    if (stereo) out.push_back(v * right_scale);
  }
  return out;
}

}  // namespace qv7::testing
