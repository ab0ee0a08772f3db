#pragma once
// decode_bink_audio: the first audio track of a stored Bink file as 16-bit
// PCM, with two figures that say how well the blocks fit together.

#include <cstdint>
#include <string>
#include <vector>

#include "audio/bink_options.h"
#include "core/result.h"
#include "package/reader.h"

namespace qv7::audio {

struct BinkAudio {
  std::vector<std::int16_t> samples;  // channels interleaved
  std::uint16_t channels = 1;
  std::uint32_t sample_rate = 0;
  std::uint64_t blocks = 0;
  // Mean relative difference between a block's head and the previous tail.
  float overlap_mismatch = 0;
  // Energy of the sample-to-sample differences relative to the signal's.
  float roughness = 0;
  bool dct = false;
  bool version_b = false;
};

// Errors are texts: "not a Bink file", "no audio track", "short header",
// "short frame table", "short frame", "too many samples".
using BinkResult = core::Result<BinkAudio, std::string>;

// Reads the QV7_BINK_* switches once, then decodes.
BinkResult decode_bink_audio(package::Bytes file);
BinkResult decode_bink_audio(package::Bytes file, const BinkOptions& options);

}  // namespace qv7::audio
