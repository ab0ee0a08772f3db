#pragma once
// The slot file's bytes: a pure serialiser (always version 2) and a pure
// parser (versions 1 and 2) that the file functions of world/save/save_slots.h
// wrap, so tests and the fuzz target work on bytes alone.
//
//   SavedBytes bytes = serialise_save_game(save);
//   std::optional<SaveGame> back = parse_save_game(*bytes);   // equal to `save`
//
// Little-endian throughout. A file is untrusted: every read is checked, a
// string must be valid UTF-8, tags and sub-tags must be known, values may
// nest at most kMaxSavedValueNesting deep, and counts never size a
// reservation beyond what the remaining bytes can hold. Any fault rejects
// the whole file; bytes after the last record are ignored.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "package/reader.h"
#include "world/save/save_game.h"

namespace qv7::world {

inline constexpr std::string_view kSaveMagicV2 = "QV7SAVE2";
inline constexpr std::string_view kSaveMagicV1 = "QV7SAVE1";

// A value directly in a saved list is at level 1, each enclosing Struct or
// Array adds one. Deeper values reject a file (the parser recurses once per
// level) and make the writer refuse the save, so no slot is written that
// could not be read back.
inline constexpr int kMaxSavedValueNesting = 64;

// The bytes of a save, or why the writer refused it.
using SavedBytes = core::Result<std::vector<std::uint8_t>, std::string>;

// The bytes of the save as version 2. The writer refuses what its reader
// would reject: a value nested deeper than kMaxSavedValueNesting, a text
// that is not valid UTF-8, a length beyond 32 bits. The refusal names the
// first such place ("actor 2 (Door0) holds text that is not valid UTF-8").
SavedBytes serialise_save_game(const SaveGame& save);

// The save the bytes hold, or nothing when they are not a readable slot file
// or when its values would take more than `value_bytes` in memory (a byte
// of the file can make a whole value).
std::optional<SaveGame> parse_save_game(std::span<const std::uint8_t> bytes,
                                        std::uint64_t value_bytes = UINT64_MAX);

// The cursor the parser reads with, over borrowed bytes.
class SaveReader {
 public:
  explicit SaveReader(std::span<const std::uint8_t> bytes,
                      std::uint64_t value_bytes = UINT64_MAX)
      : reader_(bytes), value_bytes_(value_bytes) {}

  std::optional<std::uint8_t> u8();
  std::optional<std::uint32_t> u32();
  std::optional<std::int32_t> i32();
  std::optional<float> f32();
  // u32 byte length, then that many bytes of valid UTF-8.
  std::optional<std::string> string();
  // A bool byte: true for anything but 0.
  std::optional<bool> flag_byte();
  std::size_t remaining() const { return reader_.remaining(); }

  // Nesting level of the value being read (0 outside any value).
  int level = 0;

  // Takes `bytes` from what the values read may take in memory; false once
  // that is spent.
  bool take_value_bytes(std::uint64_t bytes) {
    if (bytes > value_bytes_) return false;
    value_bytes_ -= bytes;
    return true;
  }

 private:
  package::Reader reader_;
  std::uint64_t value_bytes_;
};

// One value: a tag byte, then its payload.
std::optional<SavedValue> read_saved_value(SaveReader& reader);
// `count` values one after the other; nothing as soon as one read fails.
std::optional<SavedValueList> read_saved_values(SaveReader& reader, std::uint32_t count);

// The most elements to reserve for a list of `count` records that need at
// least `min_record_size` bytes each: what the remaining bytes can hold, and
// no more than a few thousand, as nested lists reserve one after the other.
std::size_t save_reserve_count(const SaveReader& reader, std::uint32_t count,
                               std::size_t min_record_size);

}  // namespace qv7::world
