/*
 * Decodes a sound export into its format name index, the file range of its data and, in newer
 * files, a volume envelope with a tail value. decode_sound reads these in stored order and calls
 * read_envelope only when the file version has one.
 */
#include "assets/sound.h"

#include <fmt/format.h>

#include "assets/mesh_arrays.h"
#include "package/native_array.h"

namespace qv7::assets {
namespace {

enum EnvelopeFlag : std::uint32_t { kNoEnvelope = 0, kByteEnvelope = 1, kTableEnvelope = 2 };

PResult<SoundEnvelope> read_envelope(Reader& reader) {
  QV7_TRY(std::uint32_t flag, reader.read_u32());
  switch (flag) {
    case kNoEnvelope:
      return SoundEnvelope{};
    case kByteEnvelope: {
      QV7_TRY(auto bytes, read_u8_array(reader));
      return SoundEnvelope{std::move(bytes)};
    }
    case kTableEnvelope: {
      SoundEnvelopeTable table;
      QV7_TRY_VOID(package::read_each(reader, table.head, &Reader::read_u32));
      QV7_TRY(table.values, read_u32_array(reader));
      return SoundEnvelope{std::move(table)};
    }
    // An unknown flag gives no length to skip by, so decoding stops. The message shows the flag as
    // signed: 0xFFFFFFFF prints as -1.
    default:
      return package::format_error(
          fmt::format("sound envelope flag {}", static_cast<std::int32_t>(flag)));
  }
}

}  // namespace

PResult<Sound> decode_sound(std::uint16_t file_version, Reader& reader) {
  Sound sound;
  QV7_TRY(sound.format_name, reader.read_compact_index());
  QV7_TRY(package::Bytes file, reader.read_lazy_byte_array());
  // Only the range is kept, not the bytes. It is worked out from the reader's position just behind
  // the data, so it must be taken before the next read.
  sound.data = file_range_behind(reader, file.size());
  // Version 126 returns here with an empty envelope and kNoSoundTailValue; version 127 reads on.
  if (file_version < kSoundEnvelopeVersion) return sound;
  QV7_TRY(sound.envelope, read_envelope(reader));
  QV7_TRY(sound.tail_value, reader.read_u32());
  return sound;
}

}  // namespace qv7::assets
