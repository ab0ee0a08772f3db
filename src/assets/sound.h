#pragma once
// The native data of a "Sound" export: the format name, an optional volume
// envelope and the file range of the embedded WAV or Bink data.

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "assets/native_records.h"

namespace qv7::assets {

// Files from this version on carry an envelope and a tail value.
inline constexpr std::uint16_t kSoundEnvelopeVersion = 127;
inline constexpr std::uint32_t kNoSoundTailValue = 0xFFFFFFFF;

struct SoundEnvelopeTable {
  std::array<std::uint32_t, 4> head{};
  std::vector<std::uint32_t> values;
  bool operator==(const SoundEnvelopeTable&) const = default;
};

// None (monostate), a byte list, or a table.
using SoundEnvelope = std::variant<std::monostate, std::vector<std::uint8_t>, SoundEnvelopeTable>;

struct Sound {
  // The format's name index into the package's name table, as stored; the
  // loader turns it into text ("<bad name>" when outside the table).
  std::int32_t format_name = 0;
  // The format's name text ("wav", "bik", ...); filled in by the loader's
  // decode_native, empty straight from decode_sound.
  std::string format;
  SoundEnvelope envelope;
  FileRange data;  // the embedded sound file
  std::uint32_t tail_value = kNoSoundTailValue;
  bool operator==(const Sound&) const = default;
};

PResult<Sound> decode_sound(std::uint16_t file_version, Reader& reader);

}  // namespace qv7::assets
