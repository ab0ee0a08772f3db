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

// The text as it is, except that every C0 and C1 control character is
// written in the \u{x} form above (NUL, tab and newline included), and a
// byte that is not part of valid UTF-8 as \xNN. Text read from a file goes
// through this before it reaches a terminal, which would act on an escape
// sequence; no quotes are added and backslashes stay as they are.
std::string escape_controls(std::string_view text);

}  // namespace qv7::core
