/*
 * Assembles a Bink file in memory from recorded tracks, frames and table entries. Payloads and
 * table entries are kept in separate lists, so several entries can share one payload and a raw
 * entry needs none. Building first works out every offset, then writes header, track tables, frame
 * table and payloads in that order.
 */
#include "support/bink_builder.h"

#include <algorithm>

namespace qv7::testing {

// The leading size counts the decoded-size word too: a 10-byte stream gives 14.
ByteVec bink_packet(std::uint32_t decoded_bytes, const ByteVec& bit_stream) {
  ByteWriter w;
  w.u32(static_cast<std::uint32_t>(4 + bit_stream.size())).u32(decoded_bytes).bytes(bit_stream);
  return w.take();
}

BinkBuilder& BinkBuilder::version(char letter) {
  version_ = letter;
  return *this;
}

BinkBuilder& BinkBuilder::track(std::uint16_t sample_rate, std::uint16_t flags) {
  tracks_.push_back({sample_rate, flags});
  return *this;
}

BinkBuilder& BinkBuilder::frame(const ByteVec& bytes, bool key_frame) {
  frames_.push_back(bytes);
  entries_.push_back({frames_.size() - 1, 0, key_frame});
  return *this;
}

// `index` counts the frame() calls from 0, not the table entries; one that names no frame throws
// from at() in build().
BinkBuilder& BinkBuilder::repeat_frame(std::size_t index) {
  entries_.push_back({index, 0, false});
  return *this;
}

BinkBuilder& BinkBuilder::raw_entry(std::uint32_t value) {
  entries_.push_back({std::nullopt, value, false});
  return *this;
}

// Overrides only the first of the two frame counts in the header; the table still follows the
// entries.
BinkBuilder& BinkBuilder::frame_count(std::uint32_t count) {
  frame_count_ = count;
  return *this;
}

ByteVec BinkBuilder::build() const {
  const std::uint32_t n = static_cast<std::uint32_t>(tracks_.size());
  const std::uint32_t frames = static_cast<std::uint32_t>(entries_.size());
  // 44 fixed header bytes, then three 4-byte fields per track: one track puts the table at 56.
  const std::uint64_t table = 44 + 12 * std::uint64_t{n};
  // The extra entry holds the file's end, so two frames after a table at 56 start at 68.
  const std::uint64_t data_start = table + 4 * (std::uint64_t{frames} + 1);

  std::vector<std::uint32_t> frame_offsets;
  std::uint64_t at = data_start;
  std::size_t largest = 0;
  for (const ByteVec& f : frames_) {
    frame_offsets.push_back(static_cast<std::uint32_t>(at));
    // Frames start on even offsets: bit 0 of a table entry is the key-frame mark.
    at += f.size() + (f.size() & 1);
    largest = std::max(largest, f.size());
  }
  const std::uint64_t file_size = at;

  ByteWriter w;
  w.u8('B').u8('I').u8('K').u8(static_cast<std::uint8_t>(version_));
  w.u32(static_cast<std::uint32_t>(file_size - 8));
  w.u32(frame_count_.value_or(frames));
  w.u32(static_cast<std::uint32_t>(largest));
  w.u32(frames);
  w.u32(320).u32(240);  // video size
  w.u32(30).u32(1);     // frame rate
  w.u32(0);             // video flags
  w.u32(n);
  for (std::uint32_t t = 0; t < n; ++t) w.u32(static_cast<std::uint32_t>(largest));
  for (const Track& t : tracks_) w.u16(t.sample_rate).u16(t.flags);
  for (std::uint32_t t = 0; t < n; ++t) w.u32(t);
  for (const Entry& e : entries_) {
    const std::uint32_t v = e.frame ? frame_offsets.at(*e.frame) : e.raw;
    w.u32(v | (e.key ? 1u : 0u));
  }
  w.u32(static_cast<std::uint32_t>(file_size));
  for (const ByteVec& f : frames_) {
    w.bytes(f);
    if (f.size() & 1) w.u8(0);
  }
  return w.take();
}

}  // namespace qv7::testing
