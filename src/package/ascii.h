#pragma once
// ASCII-only case folding. Names that come from the game (packages, classes,
// properties, natives) are compared this way: letters outside A-Z keep their
// case, so the rule never depends on a locale.

#include <string>
#include <string_view>

namespace qv7::package {

constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string ascii_lower(std::string_view text);

// Equal lengths and equal bytes after ASCII lower-casing.
bool ascii_iequals(std::string_view a, std::string_view b);

// Replaces every byte sequence that is not valid UTF-8 with U+FFFD, so paths
// and other outside text can be shown safely.
std::string lossy_utf8(std::string_view bytes);

}  // namespace qv7::package
