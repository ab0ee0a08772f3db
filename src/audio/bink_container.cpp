/*
 * Reads the fixed header, the first audio track's rate and flags, and the frame table, all from a
 * byte view of the file. parse_bink_header comes first, since its result tells the other functions
 * where the table lies and how many frames there are. bink_duration builds on these to add up the
 * sizes announced by the packets without decoding any audio.
 */
#include "audio/bink_container.h"

#include "audio/le_bytes.h"

namespace qv7::audio {
namespace {

constexpr std::uint64_t kHeaderSize = 44;
constexpr std::uint64_t kFrameCountOffset = 8;
constexpr std::uint64_t kTrackCountOffset = 40;
constexpr std::uint64_t kFrameTableEntrySize = 4;
// After the fixed header: per track a u32 (packet size bound), then per
// track the rate and flags, then per track an id; 12 bytes per track.
constexpr std::uint64_t kTrackTableBytesPerTrack = 12;
constexpr std::uint32_t kKeyFrameBit = 1;

// The u32 at `at`, or none when its four bytes are not all inside `b`.
std::optional<std::uint32_t> le32_at(package::Bytes b, std::uint64_t at) {
  // Subtracting instead of computing at + 4 keeps a huge offset from wrapping past the check.
  if (at > b.size() || b.size() - at < 4) return std::nullopt;
  return le32(b, at);
}

}  // namespace

std::string_view bink_header_error_text(BinkHeaderError error) {
  switch (error) {
    case BinkHeaderError::NotBink: return "not a Bink file";
    case BinkHeaderError::NoAudioTrack: return "no audio track";
    case BinkHeaderError::ShortHeader: return "short header";
  }
  return "not a Bink file";
}

core::Result<BinkHeader, BinkHeaderError> parse_bink_header(package::Bytes file) {
  // The size test must stay first: it covers the letter reads here and the fixed-offset reads
  // below, the last of which ends at byte 44.
  if (file.size() < kHeaderSize || file[0] != 'B' || file[1] != 'I' || file[2] != 'K') {
    return core::Err{BinkHeaderError::NotBink};
  }
  BinkHeader h;
  h.version = static_cast<char>(file[3]);
  h.frame_count = le32(file, kFrameCountOffset);
  h.track_count = le32(file, kTrackCountOffset);
  if (h.track_count == 0) return core::Err{BinkHeaderError::NoAudioTrack};
  // Widened so that the products below can't overflow 32 bits, whatever track count the file
  // gives.
  const std::uint64_t tracks = h.track_count;
  // Skips the first per-track array. With 2 tracks the rate is at 44 + 8 = 52 and the frame table
  // at 44 + 24 = 68.
  const std::uint64_t audio_info = kHeaderSize + 4 * tracks;
  if (file.size() < audio_info + 4) return core::Err{BinkHeaderError::ShortHeader};
  h.sample_rate = le16(file, audio_info);
  h.flags = le16(file, audio_info + 2);
  h.frame_table_offset = kHeaderSize + kTrackTableBytesPerTrack * tracks;
  return h;
}

std::optional<std::uint32_t> bink_frame_offset(package::Bytes file, const BinkHeader& header,
                                               std::uint64_t index) {
  const auto entry = le32_at(file, header.frame_table_offset + kFrameTableEntrySize * index);
  if (!entry) return std::nullopt;
  // The low bit is a flag, not part of the position: an entry of 1001 means offset 1000.
  return *entry & ~kKeyFrameBit;
}

std::optional<std::vector<std::uint32_t>> read_frame_offsets(package::Bytes file,
                                                             const BinkHeader& header) {
  // Widened before adding 1, as the largest 32-bit count would otherwise wrap to 0 entries.
  const std::uint64_t entries = std::uint64_t{header.frame_count} + 1;
  const std::uint64_t end = header.frame_table_offset + kFrameTableEntrySize * entries;
  // Must precede the allocation, so that a false frame count can't request more memory than the
  // file size justifies.
  if (end > file.size()) return std::nullopt;
  std::vector<std::uint32_t> offsets(entries);
  for (std::uint64_t i = 0; i < entries; ++i) {
    offsets[i] = le32(file, header.frame_table_offset + kFrameTableEntrySize * i) & ~kKeyFrameBit;
  }
  return offsets;
}

// Looks up one table entry per frame and never needs the extra last entry, which
// read_frame_offsets does require.
std::optional<float> bink_duration(package::Bytes file) {
  const auto header = parse_bink_header(file);
  if (!header) return std::nullopt;
  // A rate of 0 would make the length infinite or not a number.
  if (header->sample_rate == 0) return std::nullopt;
  const std::uint32_t channels = header->stereo() ? 2 : 1;
  std::uint64_t total = 0;
  for (std::uint64_t f = 0; f < header->frame_count; ++f) {
    const auto offset = bink_frame_offset(file, *header, f);
    if (!offset) return std::nullopt;
    const auto packet_size = le32_at(file, *offset);
    if (!packet_size) return std::nullopt;
    // Too small to hold the decoded byte count, so the frame adds nothing; decode_bink_audio
    // passes over such packets too.
    if (*packet_size < 4) continue;
    const auto decoded_bytes = le32_at(file, std::uint64_t{*offset} + 4);
    if (!decoded_bytes) return std::nullopt;
    total += *decoded_bytes;
  }
  // The total counts decoded bytes, so it is divided by bytes per second, not by the sample rate.
  // The zero-rate check above keeps this nonzero.
  const std::uint32_t bytes_per_second =
      std::uint32_t{header->sample_rate} * channels * static_cast<std::uint32_t>(kPcmBytesPerSample);
  return static_cast<float>(total) / static_cast<float>(bytes_per_second);
}

}  // namespace qv7::audio
