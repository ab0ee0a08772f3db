#pragma once
// Debug text of strings: double-quoted, with quotes, backslashes and control
// characters escaped (\" \\ \n \r \t \0, other controls, C1 controls and
// invisible format characters as \u{x}). A byte that is not part of valid
// UTF-8 shows as \xNN.

#include <string>
#include <string_view>

namespace qv7::core {

void append_quoted(std::string& out, std::string_view text);
std::string quoted(std::string_view text);

}  // namespace qv7::core
