#pragma once
// Full Unicode default case mapping of UTF-8 text, for the script's Caps and
// case-blind text comparison. Unlike ASCII case, a mapping may change the
// length ("ß" upper-cases to "SS") and lower-casing applies the final-sigma
// rule.

#include <string>
#include <string_view>

namespace qv7::script {

std::string unicode_upper(std::string_view text);
std::string unicode_lower(std::string_view text);

}  // namespace qv7::script
