#pragma once
// WAV files: writing 16-bit PCM, and measuring the length of an embedded one.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "audio/bink.h"
#include "package/reader.h"

namespace qv7::audio {

inline constexpr std::size_t kWavHeaderSize = 44;

// A complete 16-bit PCM WAV file of interleaved samples. Sizes that do not
// fit 32 bits wrap; decode_bink_audio never produces that much.
std::vector<std::uint8_t> write_wav(std::span<const std::int16_t> samples,
                                    std::uint16_t channels, std::uint32_t sample_rate);
std::vector<std::uint8_t> write_wav(const BinkAudio& audio);

// Seconds of sound in a RIFF WAVE file: the first "data" chunk that follows
// a "fmt " chunk, divided by the byte rate. None when the chunks do not hold
// together inside the slice.
std::optional<float> wav_duration(package::Bytes file);

}  // namespace qv7::audio
