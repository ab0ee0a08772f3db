#pragma once
// qv7-run lang: a language's localisation files checked against the
// installed edition's, key by key, and against the characters the fonts
// can draw for that language.

#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "run/run_main.h"

namespace qv7::run {

// The most problems printed; the rest are only counted.
inline constexpr std::size_t kLanguageProblemLines = 60;

// The characters the fonts draw for a language: printable ASCII for "int",
// else the font rasteriser's set for the language.
std::vector<char32_t> covered_characters(std::string_view language);

// `game_folder`'s edition against the files of `language` (any letter
// case) in `tested_folder`, or in the game's System folder when that is
// absent. Exit code 0 without problems, 1 with; an error when an edition
// file is missing or a file cannot be read.
CommandOutcome check_language(std::string_view game_folder, std::string_view language,
                              std::optional<std::string_view> tested_folder, std::ostream& out);

}  // namespace qv7::run
