/*
 * Decodes a PCM WAV file held in memory into interleaved signed 16-bit samples. The reader walks
 * the chunks after the RIFF header, keeps the latest accepted format and hands the first data
 * chunk behind it to the conversion step. That step depends on the format checks made before it:
 * it divides by the frame size and takes a width other than 8 as 16.
 */
#include "audio/wav_read.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "audio/le_bytes.h"

namespace qv7::audio {
namespace {

constexpr std::uint64_t kWavRiffHeader = 12;
constexpr std::uint64_t kWavChunkHeader = 8;
constexpr std::uint64_t kPcmFmtBytes = 16;
constexpr std::uint16_t kWavFormatPcm = 1;
constexpr std::uint16_t kMaxWavChannels = 2;
constexpr std::uint8_t kUnsignedByteMiddle = 128;
constexpr int kByteToShortShift = 8;

bool chunk_tag_is(package::Bytes b, std::uint64_t at, const char (&tag)[5]) {
  return std::memcmp(b.data() + at, tag, 4) == 0;
}

struct WavFormat {
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
  std::uint16_t bits = 0;
};

PcmSound widen_samples(package::Bytes data, const WavFormat& format) {
  PcmSound sound;
  sound.channels = format.channels;
  sound.sample_rate = format.sample_rate;
  // The accepted formats make this 1, 2 or 4, never 0. Only whole frames are kept: 7 bytes of
  // 16-bit stereo give 7 / 4 = 1 frame, and 3 bytes are dropped.
  const std::uint64_t frame_bytes = std::uint64_t{format.channels} * (format.bits / 8);
  const std::uint64_t frames = data.size() / frame_bytes;
  sound.samples.reserve(frames * format.channels);
  const std::uint64_t used = frames * frame_bytes;
  if (format.bits == 8) {
    for (std::uint64_t i = 0; i < used; ++i) {
      // Unsigned bytes are centred on 128, so 0 becomes -32768, 128 becomes 0 and 255 becomes 127
      // × 256 = 32512.
      sound.samples.push_back(static_cast<std::int16_t>((data[i] - kUnsignedByteMiddle) * (1 << kByteToShortShift)));
    }
  } else {
    for (std::uint64_t i = 0; i < used; i += 2) sound.samples.push_back(static_cast<std::int16_t>(le16(data, i)));
  }
  return sound;
}

}  // namespace

PcmResult read_wav_pcm(package::Bytes file) {
  const std::uint64_t size = file.size();
  if (size < kWavRiffHeader || !chunk_tag_is(file, 0, "RIFF") || !chunk_tag_is(file, 8, "WAVE")) {
    return core::Err(std::string("not a WAV file"));
  }
  std::optional<WavFormat> format;
  for (std::uint64_t chunk = kWavRiffHeader; chunk + kWavChunkHeader <= size;) {
    const std::uint64_t chunk_size = le32(file, chunk + 4);
    const std::uint64_t body = chunk + kWavChunkHeader;
    // The loop condition left room for the chunk header, so body is at most size and the
    // subtraction cannot wrap.
    const std::uint64_t available = std::min(chunk_size, size - body);
    if (chunk_tag_is(file, chunk, "fmt ")) {
      // The last field read below ends at body + 16, so a cut or short chunk has to be refused
      // first.
      if (available < kPcmFmtBytes) return core::Err(std::string("no format chunk"));
      if (le16(file, body) != kWavFormatPcm) return core::Err(std::string("not PCM"));
      format = WavFormat{le16(file, body + 2), le32(file, body + 4), le16(file, body + 14)};
      if (format->channels < 1 || format->channels > kMaxWavChannels || format->sample_rate == 0 ||
          (format->bits != 8 && format->bits != 16)) {
        return core::Err(std::string("unsupported sample layout"));
      }
    } else if (chunk_tag_is(file, chunk, "data")) {
      // Without a format the sample width is unknown, so a data chunk that comes first ends the
      // read.
      if (!format) return core::Err(std::string("no format chunk"));
      return widen_samples(file.subspan(body, available), *format);
    }
    // Chunks are padded to an even length.
    chunk = body + chunk_size + (chunk_size & 1);
  }
  return core::Err(std::string(format ? "no data chunk" : "no format chunk"));
}

}  // namespace qv7::audio
