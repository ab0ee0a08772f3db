/*
 * Pads text with blanks to a column width, counting UTF-8 lead bytes so that a two-byte accented
 * letter takes one column.
 */
#include "pkg/text_pad.h"

#include <cstdint>

namespace qv7::pkg {
namespace {

std::size_t count_code_points(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) {
    if ((static_cast<std::uint8_t>(c) & 0xC0) != 0x80) ++n;  // skip continuation bytes
  }
  return n;
}

}  // namespace

std::string pad_right(std::string_view text, std::size_t width) {
  std::string out(text);
  const std::size_t n = count_code_points(text);
  // Without this test, width - n would wrap around for longer text.
  if (n < width) out.append(width - n, ' ');
  return out;
}

}  // namespace qv7::pkg
