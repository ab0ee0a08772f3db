/*
 * Appends each byte's digits to one string sized up front; empty input gives an empty string.
 */
#include "pkg/hex_text.h"

#include <fmt/format.h>

namespace qv7::pkg {

std::string hex_bytes(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 3);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += ' ';
    fmt::format_to(std::back_inserter(text), "{:02x}", bytes[i]);
  }
  return text;
}

}  // namespace qv7::pkg
