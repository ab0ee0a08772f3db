#pragma once
// WAV files: writing 16-bit PCM, and measuring the length of an embedded one.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "audio/bink.h"
#include "audio/bink_options.h"
#include "core/result.h"
#include "package/reader.h"

namespace qv7::audio {

inline constexpr std::size_t kWavHeaderSize = 44;

// The 44 bytes in front of the samples of a 16-bit PCM WAV file whose data
// holds `data_bytes` (at most kMaxWavDataBytes, so that no size wraps).
using WavHeader = std::array<std::uint8_t, kWavHeaderSize>;
WavHeader wav_header(std::uint16_t channels, std::uint32_t sample_rate, std::uint32_t data_bytes);

// Appends the samples as a WAV file's data holds them: 16-bit little-endian.
void append_pcm16(std::vector<std::uint8_t>& out, std::span<const std::int16_t> samples);

// A complete 16-bit PCM WAV file of interleaved samples. More data than
// the 32-bit sizes can give (kMaxWavDataBytes) is refused, never written
// with wrapped sizes: "{n} samples do not fit a WAV file". decode_bink_audio
// never produces that much.
using WavBytes = core::Result<std::vector<std::uint8_t>, std::string>;
WavBytes write_wav(std::span<const std::int16_t> samples, std::uint16_t channels, std::uint32_t sample_rate);
WavBytes write_wav(const BinkAudio& audio);

// Seconds of sound in a RIFF WAVE file: the first "data" chunk that follows
// a "fmt " chunk, divided by the byte rate. None when the chunks do not hold
// together inside the slice.
std::optional<float> wav_duration(package::Bytes file);

}  // namespace qv7::audio
