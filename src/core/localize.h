#pragma once
// Localised text: the translatable texts of a script package live in
// <package>.<language> files of .ini syntax in the System folder.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/game_config.h"

namespace qv7::core {

// The languages whose files localize() reads, in the order it tries them:
// the active one, "int", the one Default.ini names; each once. The texts
// borrow the config's.
std::vector<std::string_view> localisation_languages(const GameConfig& config);

// The value of [section] key in the package's localisation file, trying the
// active language, then "int", then the language Default.ini names. Each
// file is found, read and parsed at most once per GameConfig (missing files
// are remembered too); a file that exists but lacks the key does not stop
// the search.
std::optional<std::string> localize(GameConfig& config, std::string_view package,
                                    std::string_view section, std::string_view key);

}  // namespace qv7::core
