#include "script/script_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/text.h"

namespace qv7::script {
namespace {

constexpr char32_t kReplacementChar = 0xFFFD;

struct Decoded {
  char32_t ch;
  std::size_t length;
};

// Decodes the UTF-8 sequence at `at` (which must be inside the text). A byte
// that begins no valid sequence (stray continuation, overlong form,
// surrogate, above U+10FFFF, cut short) decodes alone as U+FFFD.
Decoded decode_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  std::size_t length;
  char32_t ch;
  char32_t min;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, ch = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, ch = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, ch = lead & 0x07, min = 0x10000;
  } else {
    return {kReplacementChar, 1};
  }
  if (text.size() - at < length) return {kReplacementChar, 1};
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char c = byte(at + i);
    if ((c & 0xC0) != 0x80) return {kReplacementChar, 1};
    ch = (ch << 6) | (c & 0x3F);
  }
  if (ch < min || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) {
    return {kReplacementChar, 1};
  }
  return {ch, length};
}

// Eight bytes of text at `at`, read as one word whose high bits say whether
// any of them is outside ASCII.
constexpr std::uint64_t kHighBits = 0x8080808080808080u;
constexpr std::size_t kWordBytes = sizeof(std::uint64_t);
bool ascii_word(std::string_view text, std::size_t at) {
  std::uint64_t word;
  std::memcpy(&word, text.data() + at, kWordBytes);
  return (word & kHighBits) == 0;
}

// The end of the run of whole ASCII words from `at`, going no further than
// `limit` bytes past it.
std::size_t skip_ascii_words(std::string_view text, std::size_t at, std::size_t limit) {
  const std::size_t end = text.size() - at < limit ? text.size() : at + limit;
  while (end - at >= kWordBytes && ascii_word(text, at)) at += kWordBytes;
  return at;
}

// Needles up to this long keep their search table on the stack.
constexpr std::size_t kInlineNeedle = 64;

// 2^31: the magnitude of the smallest int32.
constexpr std::int64_t kIntMagnitudeLimit = std::int64_t{1} << 31;

// Six decimals after the point.
constexpr int kFloatTextDecimals = 6;

}  // namespace

std::int32_t str_to_int(std::string_view text) {
  const std::string_view t = core::trim_white(text);
  std::size_t at = 0;
  const bool negative = core::take_sign(t, at);
  if (at >= t.size() || !core::ascii_digit(t[at])) return 0;
  std::int64_t magnitude = 0;
  for (; at < t.size() && core::ascii_digit(t[at]); ++at) {
    magnitude = magnitude * 10 + (t[at] - '0');
    if (magnitude > kIntMagnitudeLimit) return 0;  // does not fit: no saturation
  }
  if (negative) return static_cast<std::int32_t>(-magnitude);
  if (magnitude == kIntMagnitudeLimit) return 0;
  return static_cast<std::int32_t>(magnitude);
}

float str_to_float(std::string_view text) {
  const std::string_view t = core::trim_white(text);
  std::size_t at = 0;
  const bool negative = core::take_sign(t, at);
  const std::size_t start = at;
  std::size_t points = 0;
  std::size_t digits = 0;
  bool nonzero_whole_digit = false;
  for (; at < t.size() && (core::ascii_digit(t[at]) || t[at] == '.'); ++at) {
    if (t[at] == '.') {
      ++points;
    } else {
      ++digits;
      if (points == 0 && t[at] != '0') nonzero_whole_digit = true;
    }
  }
  if (digits == 0 || points > 1) return 0.0f;
  const std::string_view number = t.substr(start, at - start);
  float magnitude = 0.0f;
  const auto res = std::from_chars(number.data(), number.data() + number.size(), magnitude,
                                   std::chars_format::fixed);
  if (res.ec == std::errc::result_out_of_range) {
    // Too large for a float rounds to infinity, too small to zero.
    magnitude = nonzero_whole_digit ? std::numeric_limits<float>::infinity() : 0.0f;
  } else if (res.ec != std::errc() || res.ptr != number.data() + number.size()) {
    return 0.0f;
  }
  return negative ? -magnitude : magnitude;
}

void append_float_text(std::string& out, float value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  // The widest float (about 3.4e38) needs 39 whole digits, a sign, a point
  // and six decimals.
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<double>(value),
                                 std::chars_format::fixed, kFloatTextDecimals);
  out.append(buf, res.ptr);
}

std::string float_to_text(float value) {
  std::string out;
  append_float_text(out, value);
  return out;
}

std::vector<char32_t> text_chars(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Decoded d = decode_at(text, at);
    out.push_back(d.ch);
    at += d.length;
  }
  return out;
}

std::string first_chars(std::string_view text, std::size_t n) {
  std::size_t at = 0;
  for (std::size_t count = 0; count < n && at < text.size(); ++count) {
    at += decode_at(text, at).length;
  }
  return std::string(text.substr(0, at));
}

std::size_t count_chars(std::string_view text) {
  std::size_t count = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t run_end = skip_ascii_words(text, at, text.size());
    count += run_end - at;
    at = run_end;
    if (at < text.size()) {
      at += decode_at(text, at).length;
      ++count;
    }
  }
  return count;
}

std::size_t first_chars_bytes(std::string_view text, std::size_t n) {
  std::size_t at = 0;
  std::size_t count = 0;
  while (count < n && at < text.size()) {
    const std::size_t run_end = skip_ascii_words(text, at, n - count);
    count += run_end - at;
    at = run_end;
    if (count < n && at < text.size()) {
      at += decode_at(text, at).length;
      ++count;
    }
  }
  return at;
}

bool all_ascii(std::string_view text) {
  const std::size_t words_end = skip_ascii_words(text, 0, text.size());
  for (std::size_t at = words_end; at < text.size(); ++at) {
    if (static_cast<unsigned char>(text[at]) >= 0x80) return false;
  }
  return true;
}

// Knuth-Morris-Pratt over bytes: each byte of the text is compared at most
// twice, and where no part of the needle matches, the search skips to the
// next byte equal to its first with memchr.
std::size_t find_bytes(std::string_view text, std::string_view needle) {
  const std::size_t m = needle.size();
  if (m == 0) return 0;
  if (m > text.size()) return std::string_view::npos;
  if (m == 1) return text.find(needle[0]);
  // fallback[k]: the length of the longest proper prefix of the needle's
  // first k + 1 bytes that is also their suffix.
  std::array<std::uint32_t, kInlineNeedle> inline_table;
  std::vector<std::uint32_t> long_table;
  std::uint32_t* fallback = inline_table.data();
  if (m > kInlineNeedle) {
    long_table.resize(m);
    fallback = long_table.data();
  }
  fallback[0] = 0;
  for (std::size_t i = 1, k = 0; i < m; ++i) {
    while (k > 0 && needle[i] != needle[k]) k = fallback[k - 1];
    if (needle[i] == needle[k]) ++k;
    fallback[i] = static_cast<std::uint32_t>(k);
  }
  std::size_t matched = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (matched == 0) {
      const void* first = std::memchr(text.data() + at, needle[0], text.size() - at);
      if (first == nullptr) return std::string_view::npos;
      at = static_cast<std::size_t>(static_cast<const char*>(first) - text.data()) + 1;
      matched = 1;
    } else if (text[at] == needle[matched]) {
      ++at;
      ++matched;
    } else {
      matched = fallback[matched - 1];
      continue;
    }
    if (matched == m) return at - m;
  }
  return std::string_view::npos;
}

}  // namespace qv7::script
