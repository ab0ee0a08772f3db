#pragma once
// Little-endian fields of the sound containers, read where the caller has
// already checked that the bytes are there.

#include <cstdint>

#include "package/reader.h"

namespace qv7::audio {

inline std::uint16_t le16(package::Bytes b, std::uint64_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

inline std::uint32_t le32(package::Bytes b, std::uint64_t at) {
  return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) |
         (std::uint32_t{b[at + 2]} << 16) | (std::uint32_t{b[at + 3]} << 24);
}

// Output samples are signed 16-bit PCM.
inline constexpr std::uint32_t kPcmBytesPerSample = 2;
inline constexpr float kPcmSampleScale = 32768.0f;

}  // namespace qv7::audio
