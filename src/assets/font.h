#pragma once
// The native data of a "Font" export: character cells on page textures and
// the character remapping, as stored. Two layouts, split by file version.

#include <array>
#include <cstdint>
#include <vector>

#include "assets/native_records.h"

namespace qv7::assets {

// From this file version on, characters are one flat list carrying their
// page index; before it they are grouped under their page.
inline constexpr std::uint16_t kFontFlatCharactersVersion = 122;
// From this file version on, a value precedes the remap list.
inline constexpr std::uint16_t kFontLeadValueVersion = 119;

struct FontCharacter {
  std::array<std::uint32_t, 4> cell{};  // the character's cell on its page, as stored
  std::uint8_t page = 0;
  bool operator==(const FontCharacter&) const = default;
};

struct FontRemap {
  std::uint16_t from = 0;
  std::uint16_t to = 0;
  bool operator==(const FontRemap&) const = default;
};

struct Font {
  std::vector<FontCharacter> characters;
  std::vector<std::int32_t> pages;  // one object reference per page texture
  std::vector<FontRemap> remap;
  std::uint32_t lead_value = 0;  // 0 in files older than kFontLeadValueVersion
  std::uint32_t tail_value = 0;
  bool operator==(const Font&) const = default;
};

PResult<Font> decode_font(std::uint16_t file_version, Reader& reader);

}  // namespace qv7::assets
