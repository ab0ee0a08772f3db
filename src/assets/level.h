#pragma once
// The native data of a "Level" export: the level's actors, its BSP model and
// further values kept as stored.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "assets/native_records.h"

namespace qv7::assets {

inline constexpr std::uint32_t kMaxLevelActors = 0x100000;
inline constexpr std::size_t kLevelIndexListSize = 16;

struct LevelTexts {
  std::string text_a;
  std::string text_b;
  std::string text_c;
  std::string text_d;
  std::vector<std::string> text_list;
  std::uint32_t word_a = 0;
  std::uint32_t word_b = 0;
  bool operator==(const LevelTexts&) const = default;
};

struct LevelData {
  std::vector<std::int32_t> actors;  // object references; 0 names no object
  LevelTexts texts;
  std::int32_t model = 0;  // object reference of the level's BSP model
  float float_a = 0;
  std::int32_t index_a = 0;
  std::array<std::int32_t, kLevelIndexListSize> index_list{};
  std::vector<std::pair<std::string, std::string>> text_pairs;
  bool operator==(const LevelData&) const = default;
};

PResult<std::vector<std::string>> read_fstring_array(Reader& reader);
PResult<std::vector<std::pair<std::string, std::string>>> read_text_pairs(Reader& reader);
PResult<LevelTexts> read_level_texts(Reader& reader);

// `reader` stands just after the export's tagged property list.
PResult<LevelData> decode_level(Reader& reader);

}  // namespace qv7::assets
