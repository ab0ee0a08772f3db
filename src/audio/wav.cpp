/*
 * Builds 16-bit PCM WAV bytes and measures the duration of existing ones. For writing, the size is
 * checked first, then the fixed header is laid down through a small cursor and the samples are
 * appended; a caller that uses the header function directly has to keep the size limit itself. For
 * measuring, the RIFF chunks are walked from the front, and the data size is divided by the byte
 * rate found on the way.
 */
#include "audio/wav.h"

#include <cstring>

#include <fmt/format.h>

#include "audio/le_bytes.h"

namespace qv7::audio {
namespace {

constexpr std::uint32_t kFmtChunkSize = 16;
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kBitsPerSample = 16;
// The RIFF size leaves out its own tag and size field, so 44 - 8 = 36 header bytes are counted
// along with the data.
constexpr std::uint32_t kRiffSizeBeforeData = 36;

constexpr std::uint64_t kRiffHeaderSize = 12;
// The RIFF header plus one chunk header, which lets the first pass of the chunk loop read a tag
// and a size.
constexpr std::uint64_t kMinWaveSize = 20;
constexpr std::uint64_t kChunkHeaderSize = 8;
// 8 header bytes, then 2 + 2 + 4 for format, channels and sample rate.
constexpr std::uint64_t kByteRateInFmt = 16;  // from the chunk header's start

// Little-endian fields, written front to back.
class HeaderWriter {
 public:
  explicit HeaderWriter(WavHeader& out) : out_(out) {}
  void u16(std::uint16_t v) {
    out_[at_++] = static_cast<std::uint8_t>(v);
    out_[at_++] = static_cast<std::uint8_t>(v >> 8);
  }
  void u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v));
    u16(static_cast<std::uint16_t>(v >> 16));
  }
  void tag(const char (&tag)[5]) {
    std::memcpy(out_.data() + at_, tag, 4);
    at_ += 4;
  }

 private:
  WavHeader& out_;
  std::size_t at_ = 0;
};

bool tag_is(package::Bytes b, std::uint64_t at, const char (&tag)[5]) {
  return std::memcmp(b.data() + at, tag, 4) == 0;
}

}  // namespace

WavHeader wav_header(std::uint16_t channels, std::uint32_t sample_rate, std::uint32_t data_bytes) {
  WavHeader header{};
  HeaderWriter w(header);
  w.tag("RIFF");
  w.u32(kRiffSizeBeforeData + data_bytes);
  w.tag("WAVE");
  w.tag("fmt ");
  w.u32(kFmtChunkSize);
  w.u16(kFormatPcm);
  w.u16(channels);
  w.u32(sample_rate);
  // Bytes per second: 2 channels at 22050 Hz give 2 × 22050 × 2 = 88200.
  w.u32(std::uint32_t{channels} * sample_rate * kPcmBytesPerSample);
  w.u16(static_cast<std::uint16_t>(channels * kPcmBytesPerSample));
  w.u16(kBitsPerSample);
  w.tag("data");
  w.u32(data_bytes);
  return header;
}

void append_pcm16(std::vector<std::uint8_t>& out, std::span<const std::int16_t> samples) {
  for (const std::int16_t s : samples) {
    const auto v = static_cast<std::uint16_t>(s);
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  }
}

WavBytes write_wav(std::span<const std::int16_t> samples, std::uint16_t channels, std::uint32_t sample_rate) {
  // Dividing the limit, rather than multiplying the count, keeps the test from overflowing and
  // makes the 32-bit cast below lossless.
  if (samples.size() > kMaxWavDataBytes / kPcmBytesPerSample) {
    return core::Err(fmt::format("{} samples do not fit a WAV file", samples.size()));
  }
  const auto data_size = static_cast<std::uint32_t>(samples.size() * kPcmBytesPerSample);
  const WavHeader header = wav_header(channels, sample_rate, data_size);
  std::vector<std::uint8_t> out(header.begin(), header.end());
  out.reserve(kWavHeaderSize + std::size_t{data_size});
  append_pcm16(out, samples);
  return out;
}

WavBytes write_wav(const BinkAudio& audio) { return write_wav(audio.samples, audio.channels, audio.sample_rate); }

std::optional<float> wav_duration(package::Bytes file) {
  const std::uint64_t size = file.size();
  if (size < kRiffHeaderSize || !tag_is(file, 0, "RIFF")) return std::nullopt;
  if (size < kMinWaveSize || !tag_is(file, 8, "WAVE")) return std::nullopt;
  // Zero means no byte rate is known yet: a data chunk met in that state is stepped over like an
  // unknown one, and the division never sees a zero divisor.
  std::uint32_t byte_rate = 0;
  std::uint64_t chunk = kRiffHeaderSize;
  for (;;) {
    const std::uint32_t chunk_size = le32(file, chunk + 4);
    if (tag_is(file, chunk, "fmt ")) {
      const std::uint64_t field = chunk + kByteRateInFmt;
      if (field + 4 > size) return std::nullopt;
      byte_rate = le32(file, field);
    } else if (tag_is(file, chunk, "data") && byte_rate != 0) {
      return static_cast<float>(chunk_size) / static_cast<float>(byte_rate);
    }
    // Chunks are padded to an even length.
    chunk += kChunkHeaderSize + chunk_size + (chunk_size & 1);
    // A whole chunk header must remain before the next pass reads it. Each pass moves on by at
    // least 8 bytes, so empty chunks cannot stall the walk.
    if (chunk + kChunkHeaderSize > size) return std::nullopt;
  }
}

}  // namespace qv7::audio
