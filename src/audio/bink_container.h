#pragma once
// The parts of a Bink container that the audio decoder and the duration
// probe read: the header fields of the first audio track and the frame table.
// Video data is never looked at.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "package/reader.h"

namespace qv7::audio {

inline constexpr std::uint16_t kBinkFlagStereo = 0x2000;
inline constexpr std::uint16_t kBinkFlagDct = 0x1000;

enum class BinkHeaderError { NotBink, NoAudioTrack, ShortHeader };

// "not a Bink file", "no audio track", "short header".
std::string_view bink_header_error_text(BinkHeaderError error);

struct BinkHeader {
  char version = 0;  // the letter after "BIK"
  std::uint32_t frame_count = 0;
  std::uint32_t track_count = 0;
  std::uint16_t sample_rate = 0;  // of the first audio track
  std::uint16_t flags = 0;        // of the first audio track
  std::uint64_t frame_table_offset = 0;

  bool stereo() const { return (flags & kBinkFlagStereo) != 0; }
  bool dct() const { return (flags & kBinkFlagDct) != 0; }
  bool version_b() const { return version == 'b'; }
};

core::Result<BinkHeader, BinkHeaderError> parse_bink_header(package::Bytes file);

// Frame table entry `index` with its key-frame bit cleared, or none when the
// entry lies past the end of the file.
std::optional<std::uint32_t> bink_frame_offset(package::Bytes file, const BinkHeader& header,
                                               std::uint64_t index);

// The whole frame table, frame_count + 1 entries with the key-frame bit
// cleared, or none when it does not fit in the file.
std::optional<std::vector<std::uint32_t>> read_frame_offsets(package::Bytes file,
                                                             const BinkHeader& header);

// Seconds of audio in the first track, from the decoded byte counts its
// packets announce; none for anything malformed or a sample rate of 0.
std::optional<float> bink_duration(package::Bytes file);

}  // namespace qv7::audio
