/*
 * Reads a font's native data into a Font record, choosing between two stored layouts by file
 * version. Both layouts end with the remap list and a closing value, so either branch must leave
 * the reader exactly at the start of that list. A failed read ends the decoding, and its error
 * goes to the caller in place of a partial font.
 */
#include "assets/font.h"

#include "package/native_array.h"

namespace qv7::assets {
namespace {

PResult<std::array<std::uint32_t, 4>> read_cell(Reader& reader) {
  return package::read_fixed<4>(reader, &Reader::read_u32);
}

PResult<FontCharacter> read_flat_character(Reader& reader) {
  FontCharacter c;
  QV7_TRY(c.cell, read_cell(reader));
  QV7_TRY(c.page, reader.read_u8());
  return c;
}

PResult<FontRemap> read_remap_pair(Reader& reader) {
  FontRemap pair;
  QV7_TRY(pair.from, reader.read_u16());
  QV7_TRY(pair.to, reader.read_u16());
  return pair;
}

// Older layout: each page's texture followed by its own characters.
PResult<void> read_paged_characters(Reader& reader, Font& font) {
  QV7_TRY(std::size_t page_count, reader.read_array_count());
  // The count comes from the file, so the reservation is capped; a longer list grows as its pages
  // are actually read.
  font.pages.reserve(std::min(page_count, package::kMaxReservedElements));
  for (std::size_t page = 0; page < page_count; ++page) {
    QV7_TRY(std::int32_t texture, reader.read_compact_index());
    font.pages.push_back(texture);
    QV7_TRY(std::size_t count, reader.read_array_count());
    const auto page_byte = static_cast<std::uint8_t>(page);  // the index truncated to 8 bits
    QV7_TRY(auto cells, read_native_elements(reader, count, read_cell));
    for (const auto& cell : cells) font.characters.push_back(FontCharacter{cell, page_byte});
  }
  return {};
}

}  // namespace

PResult<Font> decode_font(std::uint16_t file_version, Reader& reader) {
  Font font;
  if (file_version >= kFontFlatCharactersVersion) {
    QV7_TRY(font.characters, read_native_array(reader, read_flat_character));
    QV7_TRY(font.pages, package::read_compact_list(reader));
    QV7_TRY(font.lead_value, reader.read_u32());
  } else {
    QV7_TRY_VOID(read_paged_characters(reader, font));
    QV7_TRY_VOID(reader.skip(4));  // a u32 nothing uses
    // Version 118 goes straight on to the remap list, while 119 to 121 store the lead value first.
    // Without this read the remap list would start four bytes early.
    if (file_version >= kFontLeadValueVersion) {
      QV7_TRY(font.lead_value, reader.read_u32());
    }
  }
  QV7_TRY(font.remap, read_native_array(reader, read_remap_pair));
  QV7_TRY(font.tail_value, reader.read_u32());
  return font;
}

}  // namespace qv7::assets
