#include "audio/wav.h"

#include <cstring>

#include "audio/le_bytes.h"

namespace qv7::audio {
namespace {

constexpr std::uint32_t kFmtChunkSize = 16;
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kBitsPerSample = 16;
constexpr std::uint32_t kRiffSizeBeforeData = 36;

constexpr std::uint64_t kRiffHeaderSize = 12;
constexpr std::uint64_t kMinWaveSize = 20;
constexpr std::uint64_t kChunkHeaderSize = 8;
constexpr std::uint64_t kByteRateInFmt = 16;  // from the chunk header's start

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put_tag(std::vector<std::uint8_t>& out, const char (&tag)[5]) {
  out.insert(out.end(), tag, tag + 4);
}

bool tag_is(package::Bytes b, std::uint64_t at, const char (&tag)[5]) {
  return std::memcmp(b.data() + at, tag, 4) == 0;
}

}  // namespace

std::vector<std::uint8_t> write_wav(std::span<const std::int16_t> samples,
                                    std::uint16_t channels, std::uint32_t sample_rate) {
  // Sizes are written modulo 2^32.
  const auto data_size = static_cast<std::uint32_t>(samples.size() * kPcmBytesPerSample);
  std::vector<std::uint8_t> out;
  out.reserve(kWavHeaderSize + std::size_t{data_size});
  put_tag(out, "RIFF");
  put32(out, kRiffSizeBeforeData + data_size);
  put_tag(out, "WAVE");
  put_tag(out, "fmt ");
  put32(out, kFmtChunkSize);
  put16(out, kFormatPcm);
  put16(out, channels);
  put32(out, sample_rate);
  put32(out, std::uint32_t{channels} * sample_rate * kPcmBytesPerSample);
  put16(out, static_cast<std::uint16_t>(channels * kPcmBytesPerSample));
  put16(out, kBitsPerSample);
  put_tag(out, "data");
  put32(out, data_size);
  for (const std::int16_t s : samples) put16(out, static_cast<std::uint16_t>(s));
  return out;
}

std::vector<std::uint8_t> write_wav(const BinkAudio& audio) {
  return write_wav(audio.samples, audio.channels, audio.sample_rate);
}

std::optional<float> wav_duration(package::Bytes file) {
  const std::uint64_t size = file.size();
  if (size < kRiffHeaderSize || !tag_is(file, 0, "RIFF")) return std::nullopt;
  if (size < kMinWaveSize || !tag_is(file, 8, "WAVE")) return std::nullopt;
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
    if (chunk + kChunkHeaderSize > size) return std::nullopt;
  }
}

}  // namespace qv7::audio
