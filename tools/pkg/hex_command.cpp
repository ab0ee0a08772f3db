#include "pkg/hex_command.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/vec3_text.h"
#include "package/package.h"
#include "pkg/exit_codes.h"
#include "pkg/game_object.h"
#include "pkg/hex_text.h"
#include "pkg/text_pad.h"

namespace qv7::pkg {
namespace {

constexpr std::size_t kRowBytes = 16;
constexpr std::size_t kFloatBytes = 4;
constexpr int kFloatDecimals = 3;
// Sixteen two-digit values and their fifteen separating blanks.
constexpr std::size_t kHexColumn = 47;

constexpr std::string_view kEmptyText = "cannot parse integer from empty string";
constexpr std::string_view kInvalidDigit = "invalid digit found in string";
constexpr std::string_view kTooLarge = "number too large to fit in target type";

int digit_value(char c, unsigned radix) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v >= 0 && static_cast<unsigned>(v) < radix ? v : -1;
}

// The row's complete four-byte groups as floats with three decimals.
std::string float_column(std::span<const std::uint8_t> row) {
  std::string text;
  for (std::size_t at = 0; at + kFloatBytes <= row.size(); at += kFloatBytes) {
    float value = 0;
    std::memcpy(&value, row.data() + at, kFloatBytes);  // the file and this machine are LE
    if (!text.empty()) text += ' ';
    text += core::float_fixed(value, kFloatDecimals);
  }
  return text;
}

}  // namespace

core::Result<std::uint64_t, std::string> parse_offset(std::string_view text) {
  unsigned radix = 10;
  if (text.starts_with("0x")) {
    radix = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return core::Err{std::string(kEmptyText)};
  // A lone sign is no number; a minus sign never is one here.
  if (text == "+" || text == "-") return core::Err{std::string(kInvalidDigit)};
  if (text.front() == '+') text.remove_prefix(1);
  std::uint64_t value = 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // Digits are taken in order, so whichever fault comes first is the one told.
  for (char c : text) {
    const int digit = digit_value(c, radix);
    if (digit < 0) return core::Err{std::string(kInvalidDigit)};
    if (value > (kMax - static_cast<unsigned>(digit)) / radix) {
      return core::Err{std::string(kTooLarge)};
    }
    value = value * radix + static_cast<unsigned>(digit);
  }
  return value;
}

CommandResult cmd_hex(const std::string& folder, const std::string& package_name,
                      const std::string& path, const std::string& start_text,
                      const std::string& count_text, std::ostream& out, std::ostream& err) {
  QV7_TRY(GameObject found, find_game_object(folder, package_name, path, err));
  const package::Bytes bytes = package::export_bytes(*found.package, found.export_index);
  const std::uint64_t size = bytes.size();

  QV7_TRY(std::uint64_t start, parse_offset(start_text));
  start = std::min(start, size);
  QV7_TRY(const std::uint64_t count, parse_offset(count_text));
  // A window reaching past the number range reaches past the end too.
  const std::uint64_t end = count > size - start ? size : start + count;

  for (std::uint64_t row = start; row < end; row += kRowBytes) {
    const std::size_t length =
        static_cast<std::size_t>(std::min<std::uint64_t>(kRowBytes, end - row));
    const auto row_bytes = bytes.subspan(static_cast<std::size_t>(row), length);
    out << fmt::format("  {:06x}: {}  {}\n", row, pad_right(hex_bytes(row_bytes), kHexColumn),
                       float_column(row_bytes));
  }
  return kExitOk;
}

}  // namespace qv7::pkg
