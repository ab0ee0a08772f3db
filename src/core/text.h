#pragma once
// Text helpers shared by every layer: ASCII case, the Unicode white-space
// trim, conversions into UTF-8 (which is the only text encoding inside the
// engine) and the "0x" hexadecimal form.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv7::core {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// ASCII case: only the letters A-Z / a-z change; every other byte, including
// the bytes of non-ASCII characters, stays as it is.
constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
constexpr char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
void ascii_lower_in_place(std::string& text);
// Equal lengths and equal bytes once both sides are ASCII-lower-cased.
bool ascii_iequals(std::string_view a, std::string_view b);
bool ends_with_ascii_ci(std::string_view text, std::string_view suffix);

constexpr bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
// Steps `at` over one '+' or '-' standing there; true when it was '-'.
constexpr bool take_sign(std::string_view text, std::size_t& at) {
  if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return false;
  return text[at++] == '-';
}

// The Unicode White_Space property (U+0009-000D, U+0020, U+0085, U+00A0,
// U+1680, U+2000-200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool is_white_space(char32_t cp);
// Removes white space at both ends of UTF-8 text. Bytes that do not form a
// valid character end the trim on that side.
std::string_view trim_white(std::string_view text);
// The byte position of the first white-space character at or after `from`,
// or npos. Bytes that do not form a valid character are not white space.
std::size_t find_white_space(std::string_view text, std::size_t from = 0);

// UTF-8 validity of a byte sequence (no overlongs, no surrogates, <= U+10FFFF).
bool is_valid_utf8(std::string_view bytes);
void append_utf8(std::string& out, char32_t cp);
// ISO 8859-1: every byte becomes the character of the same code.
std::string latin1_to_string(std::span<const std::uint8_t> bytes);
std::string latin1_to_string(std::string_view bytes);
// UTF-16 units to UTF-8; an unpaired surrogate becomes U+FFFD and the unit
// after a lone high surrogate is decoded on its own.
std::string utf16_to_string(std::span<const std::uint16_t> units);
// UTF-16 from bytes, two a unit in the given byte order; a last odd byte is
// dropped.
std::string utf16_bytes_to_string(std::span<const std::uint8_t> bytes, bool big_endian);
// Valid UTF-8 stays as it is; each invalid sequence becomes U+FFFD. Used
// for names the operating system hands us as raw bytes.
std::string utf8_lossy(std::string_view bytes);

// Lower-case hexadecimal with a "0x" prefix: 0 gives "0x0".
std::string hex_text(std::uint64_t value);

// The logs (the script log, the world's error log) keep at most this many
// bytes of a line: a script may log a text of any length, and every line
// kept stays in memory for the run. No line the runtime or a level writes
// comes near it.
inline constexpr std::size_t kLogLineBytes = 1024;

// The longest start of `text` of at most `max_bytes` bytes that ends on a
// character boundary (UTF-8; a stray byte counts as a character).
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);
// A line longer than kLogLineBytes cut to fit them, with the cut shown at
// its end: "<start>... [N bytes cut]", N counting `dropped` bytes already
// left out too. A line cut once is not cut again.
void cut_log_line(std::string& line, std::size_t dropped = 0);
// `head` followed by `text`, cut as cut_log_line cuts, without copying
// more of a long text than the line keeps.
std::string log_line(std::string_view head, std::string_view text);

}  // namespace qv7::core
