/*
 * Turns the packets of the first audio track into interleaved 16-bit samples. decode_bink_audio
 * parses the header and frame table, then feeds each usable packet to one Decoder in frame order.
 * For each block the Decoder reads coefficients, runs the inverse transform in place, blends the
 * block head with the previous tail and appends the samples. That tail lives on between packets,
 * so packets can't be decoded separately or out of order. finish() then hands over the samples
 * with the quality figures.
 */
#include "audio/bink.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "audio/bink_coefficients.h"
#include "audio/bink_container.h"
#include "audio/bink_params.h"
#include "audio/bink_transform.h"
#include "audio/bit_reader.h"
#include "audio/le_bytes.h"

namespace qv7::audio {
namespace {

constexpr std::uint64_t kPacketSizeBytes = 4;
constexpr std::uint64_t kPacketSkippedBytes = 4;  // the decoded byte count
constexpr std::int64_t kMinPacketBits = 32;
// After alignment, fewer than 32 bits left can't hold another block.
constexpr std::int64_t kBlockEndSlackBits = 31;
constexpr unsigned kDctBlockHeaderBits = 2;
// Overlaps that are practically silent are left out of the mean, which also avoids dividing by
// zero.
constexpr double kMismatchFloor = 1e-9;

// roundf with halves away from zero, limited to the i16 range; not a number
// gives 0.
std::int16_t to_sample(float value) {
  const float r = std::round(value);
  // Must precede the cast: NaN fails both range tests, and converting it to an integer is
  // undefined.
  if (std::isnan(r)) return 0;
  if (r >= 32767.0f) return 32767;
  if (r <= -32768.0f) return -32768;
  return static_cast<std::int16_t>(r);
}

// State for one track, carried from packet to packet. It keeps a reference to the params, which
// must outlive it.
class Decoder {
 public:
  Decoder(const BinkParams& params, bool version_b, const BinkOptions& options)
      : p_(params),
        version_b_(version_b),
        options_(options),
        gain_(options.gain.value_or(1.0f / static_cast<float>(params.frame_len))),
        synthesis_(params.frame_len, params.dct),
        out_(params.decoded_channels, std::vector<float>(params.frame_len)),
        previous_(params.decoded_channels, std::vector<float>(params.overlap_len)) {}

  // Decodes the blocks of one packet's bit stream. False only when the
  // output would grow past the sample limit.
  bool decode_packet(package::Bytes packet) {
    BitReader bits(packet);
    for (;;) {
      if (p_.dct) bits.skip(kDctBlockHeaderBits);
      for (unsigned ch = 0; ch < p_.decoded_channels; ++ch) {
        std::span<float> values(out_[ch]);
        // The packet ended inside a block. The whole block is dropped, including channels already
        // transformed, and as overlap() hasn't run, the stored tail still belongs to the last
        // complete block.
        if (!read_channel_coefficients(bits, p_, version_b_, values)) return true;
        if (p_.dct) {
          synthesis_.dct(values, options_.dc, options_.dct4);
        } else {
          synthesis_.rdft(values, options_.im_sign);
        }
      }
      overlap();
      if (!emit()) return false;
      // Each further block in a packet starts on a 32-bit boundary.
      bits.align_32();
      if (bits.bits_left() <= kBlockEndSlackBits) return true;
    }
  }

  // Callable only on an rvalue because it moves the samples out; roughness therefore works on
  // a.samples, not samples_.
  BinkAudio finish() && {
    BinkAudio a;
    a.samples = std::move(samples_);
    a.channels = static_cast<std::uint16_t>(p_.output_channels);
    a.blocks = blocks_;
    a.overlap_mismatch =
        mismatch_count_ == 0 ? 0.0f
                             : static_cast<float>(mismatch_sum_ / static_cast<double>(mismatch_count_));
    a.roughness = roughness(a.samples);
    a.dct = p_.dct;
    a.version_b = version_b_;
    return a;
  }

 private:
  // Cross-fades each block head with the stored tail, then stores the new tail. The weight s / u
  // of the new block rises linearly: with one channel and ov = 32, k = 0 gives the old tail alone,
  // k = 16 an even mix and k = 31 gives 31/32 new.
  void overlap() {
    const std::uint32_t ov = p_.overlap_len;
    const unsigned channels = p_.decoded_channels;
    if (!first_block_) {
      const float u = static_cast<float>(channels * ov);
      for (unsigned j = 0; j < channels; ++j) {
        std::vector<float>& out = out_[j];
        const std::vector<float>& prev = previous_[j];
        double difference = 0.0;
        double magnitude = 0.0;
        for (std::uint32_t k = 0; k < ov; ++k) {
          // The figure compares the fresh block head with the old tail,
          // before they are blended.
          const double o = out[k];
          const double pv = prev[k];
          difference += std::fabs(pv - o);
          magnitude += std::fabs(o) + std::fabs(pv);
          const float s = static_cast<float>(j + k * channels);
          out[k] = (out[k] * s + (u - s) * prev[k]) / u;
        }
        if (magnitude > kMismatchFloor) {
          mismatch_sum_ += difference / magnitude;
          ++mismatch_count_;
        }
      }
    }
    // The tail is the last 1/16 of the block, so the blend above hasn't touched it.
    const std::uint32_t kept = p_.frame_len - ov;
    for (unsigned j = 0; j < channels; ++j) {
      std::copy(out_[j].begin() + kept, out_[j].end(), previous_[j].begin());
    }
    first_block_ = false;
    ++blocks_;
  }

  // Appends all but the tail, which is heard only once blended into the next block. For N = 2048
  // and two decoded channels that is (2048 - 128) * 2 = 3840 samples. The limit is tested first,
  // so no part of a block is added.
  bool emit() {
    const std::uint32_t kept = p_.frame_len - p_.overlap_len;
    const unsigned channels = p_.decoded_channels;
    const std::uint64_t count = std::uint64_t{kept} * channels;
    if (samples_.size() + count > options_.max_samples) return false;
    for (std::uint32_t t = 0; t < kept; ++t) {
      for (unsigned j = 0; j < channels; ++j) {
        samples_.push_back(to_sample(out_[j][t] * gain_ * kPcmSampleScale));
      }
    }
    return true;
  }

  // Sum of squared steps over the sum of squared samples, the last sample excluded. For 0, 100,
  // 100 both sums are 10000, giving 1; silence gives 0.
  static float roughness(const std::vector<std::int16_t>& s) {
    if (s.size() < 2) return 0.0f;
    double change = 0.0;
    double energy = 0.0;
    for (std::size_t i = 1; i < s.size(); ++i) {
      const double d = static_cast<double>(s[i]) - static_cast<double>(s[i - 1]);
      change += d * d;
      energy += static_cast<double>(s[i - 1]) * static_cast<double>(s[i - 1]);
    }
    return energy == 0.0 ? 0.0f : static_cast<float>(change / energy);
  }

  const BinkParams& p_;
  bool version_b_;
  BinkOptions options_;
  float gain_;
  BinkSynthesis synthesis_;
  std::vector<std::vector<float>> out_;
  std::vector<std::vector<float>> previous_;
  std::vector<std::int16_t> samples_;
  // Stops the first block from being faded in from the zeros that previous_ starts with.
  bool first_block_ = true;
  std::uint64_t blocks_ = 0;
  double mismatch_sum_ = 0.0;
  std::uint64_t mismatch_count_ = 0;
};

}  // namespace

BinkResult decode_bink_audio(package::Bytes file) {
  return decode_bink_audio(file, bink_options_from_env());
}

BinkResult decode_bink_audio(package::Bytes file, const BinkOptions& options) {
  // Not const: Result::error() has no usable const overload yet.
  auto header = parse_bink_header(file);
  if (!header) return core::Err{std::string(bink_header_error_text(header.error()))};
  const auto offsets = read_frame_offsets(file, *header);
  if (!offsets) return core::Err{std::string("short frame table")};

  const BinkParams params = make_bink_params(header->sample_rate, header->stereo(), header->dct());
  Decoder decoder(params, header->version_b(), options);
  const std::uint64_t size = file.size();
  for (std::uint64_t f = 0; f < header->frame_count; ++f) {
    const std::uint64_t o = (*offsets)[f];
    // The offset is held in 64 bits, so these sums can't wrap. A frame without room for its size
    // field fails the whole decode, while a bad size merely skips that frame.
    if (o + kPacketSizeBytes > size) return core::Err{std::string("short frame")};
    const std::uint64_t packet_size = le32(file, o);
    if (packet_size < kPacketSkippedBytes || o + kPacketSizeBytes + packet_size > size) continue;
    // The stored size includes the skipped count: a size of 20 leaves 16 bytes of bit stream,
    // starting at o + 8.
    const package::Bytes packet =
        file.subspan(o + kPacketSizeBytes + kPacketSkippedBytes, packet_size - kPacketSkippedBytes);
    if (8 * static_cast<std::int64_t>(packet.size()) < kMinPacketBits) continue;
    if (!decoder.decode_packet(packet)) return core::Err{std::string("too many samples")};
  }
  BinkAudio audio = std::move(decoder).finish();
  // Taken from the header because the params' effective rate is doubled for RDFT stereo.
  audio.sample_rate = header->sample_rate;
  return audio;
}

}  // namespace qv7::audio
