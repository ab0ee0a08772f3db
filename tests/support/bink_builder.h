#pragma once
// BinkBuilder: writes a Bink container byte for byte (header, audio track
// table, frame table, frames) around audio packets that tests supply, with
// knobs for the malformed forms the decoder must survive.

#include <cstdint>
#include <optional>
#include <vector>

#include "support/byte_writer.h"

namespace qv7::testing {

inline constexpr std::uint16_t kBinkStereo = 0x2000;
inline constexpr std::uint16_t kBinkDct = 0x1000;

// One audio packet of track 0: its size P, then P bytes: the decoded byte
// count and the bit stream.
ByteVec bink_packet(std::uint32_t decoded_bytes, const ByteVec& bit_stream);

class BinkBuilder {
 public:
  BinkBuilder& version(char letter);
  // Adds an audio track; the first one is the one decoded.
  BinkBuilder& track(std::uint16_t sample_rate, std::uint16_t flags);
  // Adds a frame holding `bytes` (normally a bink_packet, maybe followed by
  // other data) and a table entry pointing at it.
  BinkBuilder& frame(const ByteVec& bytes, bool key_frame = false);
  // Adds a table entry pointing at frame `index` again.
  BinkBuilder& repeat_frame(std::size_t index);
  // Adds a table entry with this exact value.
  BinkBuilder& raw_entry(std::uint32_t value);
  // Writes this frame count into the header instead of the real one.
  BinkBuilder& frame_count(std::uint32_t count);

  ByteVec build() const;

 private:
  struct Track {
    std::uint16_t sample_rate;
    std::uint16_t flags;
  };
  struct Entry {
    std::optional<std::size_t> frame;  // index into frames_, or a raw value
    std::uint32_t raw = 0;
    bool key = false;
  };
  char version_ = 'i';
  std::vector<Track> tracks_;
  std::vector<ByteVec> frames_;
  std::vector<Entry> entries_;
  std::optional<std::uint32_t> frame_count_;
};

}  // namespace qv7::testing
