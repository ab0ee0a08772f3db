#pragma once
// Bytes written as hexadecimal text, as fixtures quote them ("51 56 | 37" or
// "5156ff37"). Header-only, like file_bytes.h, for test programs and fuzz
// targets alike.

#include <cstdint>
#include <string_view>
#include <vector>

namespace qv7::testing {

// The bytes of the hex digits in `text`, two digits a byte, either case;
// blanks, bars and any other characters only separate.
inline std::vector<std::uint8_t> hex_bytes(std::string_view text) {
  std::vector<std::uint8_t> out;
  int high = -1;
  for (const char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) continue;
    if (high < 0) {
      high = digit;
    } else {
      out.push_back(static_cast<std::uint8_t>(high * 16 + digit));
      high = -1;
    }
  }
  return out;
}

}  // namespace qv7::testing
