/*
 * Reads a level's native data in stored order: actor references, texts, the model reference,
 * further numbers and finally the text pairs. The fields carry no tags, so each read begins where
 * the last one stopped, and swapping two reads would misalign what follows. Small one-element
 * readers are handed to the shared array readers, which repeat them for the stored count.
 */
#include "assets/level.h"

#include <fmt/format.h>

#include "package/native_array.h"

namespace qv7::assets {
namespace {

PResult<std::string> read_fstring(Reader& reader) { return reader.read_fstring(); }

PResult<std::pair<std::string, std::string>> read_text_pair(Reader& reader) {
  std::pair<std::string, std::string> pair;
  QV7_TRY(pair.first, reader.read_fstring());
  QV7_TRY(pair.second, reader.read_fstring());
  return pair;
}

PResult<std::int32_t> read_compact(Reader& reader) { return reader.read_compact_index(); }

}  // namespace

PResult<std::vector<std::string>> read_fstring_array(Reader& reader) {
  return read_native_array(reader, read_fstring);
}

PResult<std::vector<std::pair<std::string, std::string>>> read_text_pairs(Reader& reader) {
  return read_native_array(reader, read_text_pair);
}

PResult<LevelTexts> read_level_texts(Reader& reader) {
  LevelTexts texts;
  QV7_TRY(texts.text_a, reader.read_fstring());
  QV7_TRY(texts.text_b, reader.read_fstring());
  QV7_TRY(texts.text_c, reader.read_fstring());
  QV7_TRY(texts.text_d, reader.read_fstring());
  QV7_TRY(texts.text_list, read_fstring_array(reader));
  QV7_TRY(texts.word_a, reader.read_u32());
  QV7_TRY(texts.word_b, reader.read_u32());
  return texts;
}

PResult<LevelData> decode_level(Reader& reader) {
  LevelData level;
  QV7_TRY(std::uint32_t actor_count, reader.read_u32());
  QV7_TRY_VOID(reader.skip(4));  // a second count nothing compares
  // The limit itself passes: 0x100000 is accepted and 0x100001 is refused. The message prints the
  // count as signed, so 0xFFFFFFFF shows as -1.
  if (actor_count > kMaxLevelActors) {
    return package::format_error(
        fmt::format("bad actor count {}", static_cast<std::int32_t>(actor_count)));
  }
  // Reservation stays capped until the data proves it holds that many.
  QV7_TRY(level.actors, read_native_elements(reader, actor_count, read_compact));
  QV7_TRY(level.texts, read_level_texts(reader));
  QV7_TRY(level.model, reader.read_compact_index());
  QV7_TRY(level.float_a, reader.read_f32());
  QV7_TRY(level.index_a, reader.read_compact_index());
  // No count precedes these indices; the array's fixed size of 16 decides how many are read.
  for (auto& index : level.index_list) {
    QV7_TRY(index, reader.read_compact_index());
  }
  QV7_TRY(level.text_pairs, read_text_pairs(reader));
  return level;
}

}  // namespace qv7::assets
