#pragma once
// Reading the samples of an embedded PCM WAV file: the sound output plays
// them. 8-bit (unsigned) and 16-bit (signed) PCM, one or two channels.

#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"
#include "package/reader.h"

namespace qv7::audio {

struct PcmSound {
  std::vector<std::int16_t> samples;  // channels interleaved, 8-bit data widened
  std::uint16_t channels = 1;
  std::uint32_t sample_rate = 0;
};

// Errors are texts: "not a WAV file", "no format chunk", "not PCM",
// "unsupported sample layout", "no data chunk".
using PcmResult = core::Result<PcmSound, std::string>;

// The first "data" chunk after the "fmt " chunk; a data chunk that claims
// more bytes than the file holds is cut to what is there, and an odd byte
// left over from a 16-bit sample is dropped.
PcmResult read_wav_pcm(package::Bytes file);

}  // namespace qv7::audio
