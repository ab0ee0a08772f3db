/*
 * Text here is handled as UTF-8 bytes, and one strict decoder underlies trimming, searching,
 * validation and lossy repair. It reports a bad sequence as length 0, and each caller decides
 * whether to stop, skip a byte or substitute U+FFFD. Conversions from Latin-1 and UTF-16 go the
 * other way, through append_utf8. The log helpers shorten lines at character boundaries and append
 * a count of the bytes lost. Trimming and prefix functions return views into their argument, so
 * they copy nothing and depend on its lifetime.
 */
#include "core/text.h"

#include <fmt/core.h>

#include <vector>

namespace qv7::core {
namespace {

struct DecodedCodePoint {
  char32_t cp = 0;
  std::size_t length = 0;  // 0: no valid character starts here
};

// Decodes the UTF-8 character at text[pos] strictly (shortest form only,
// no surrogates, nothing above U+10FFFF).
DecodedCodePoint decode_utf8_at(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  // The caller must pass pos below text.size(), since this byte is read before any length check.
  const std::uint8_t b0 = byte(pos);
  if (b0 < 0x80) return {b0, 1};
  std::size_t length;
  char32_t cp;
  // The smallest code point that needs this many bytes. C0 80 decodes to 0, which is below 0x80,
  // so the overlong form is rejected at the end.
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    // A continuation byte (80 to BF) or a byte from F8 up cannot start a character.
    return {};
  }
  if (text.size() - pos < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const std::uint8_t b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return {};
    // Each continuation byte adds six low bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {cp, length};
}

// The character that ends at text[end - 1], or length 0 when the bytes
// before `end` do not end in one valid character.
DecodedCodePoint decode_utf8_before(std::string_view text, std::size_t end) {
  std::size_t start = end;
  // A character has at most four bytes, so the search for its lead byte goes back no further.
  for (std::size_t n = 0; n < 4 && start > 0; ++n) {
    --start;
    if ((static_cast<std::uint8_t>(text[start]) & 0xC0) != 0x80) {
      const DecodedCodePoint d = decode_utf8_at(text, start);
      // The decoded length must reach exactly to end. With C3 A9 80 the lead is three bytes back
      // but its character takes two, so the stray 80 makes the result invalid.
      return d.length == end - start ? d : DecodedCodePoint{};
    }
  }
  return {};
}

}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  ascii_lower_in_place(out);
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

void ascii_lower_in_place(std::string& text) {
  for (char& c : text) c = ascii_lower(c);
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

bool ends_with_ascii_ci(std::string_view text, std::string_view suffix) {
  // The size test must come first: with a longer suffix the unsigned subtraction would wrap and
  // substr would throw.
  return text.size() >= suffix.size() &&
         ascii_iequals(text.substr(text.size() - suffix.size()), suffix);
}

bool is_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

std::string_view trim_white(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const DecodedCodePoint d = decode_utf8_at(text, begin);
    if (d.length == 0 || !is_white_space(d.cp)) break;
    begin += d.length;
  }
  std::size_t end = text.size();
  // Stopping at begin keeps the length from wrapping; text that is all white space has begin at
  // its end already and gives an empty view.
  while (end > begin) {
    const DecodedCodePoint d = decode_utf8_before(text, end);
    if (d.length == 0 || !is_white_space(d.cp)) break;
    end -= d.length;
  }
  return text.substr(begin, end - begin);
}

std::size_t find_white_space(std::string_view text, std::size_t from) {
  std::size_t pos = from;
  while (pos < text.size()) {
    const DecodedCodePoint d = decode_utf8_at(text, pos);
    if (d.length != 0 && is_white_space(d.cp)) return pos;
    // An invalid byte is stepped over singly, so the scan always advances and can pick up a valid
    // character right after it.
    pos += d.length == 0 ? 1 : d.length;
  }
  return std::string_view::npos;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const DecodedCodePoint d = decode_utf8_at(bytes, pos);
    if (d.length == 0) return false;
    pos += d.length;
  }
  return true;
}

void append_utf8(std::string& out, char32_t cp) {
  // Surrogates and values above U+10FFFF have no valid encoding, so replacing them first means the
  // branches below append only valid UTF-8.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementChar;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string latin1_to_string(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  // Package names and texts are mostly ASCII, which is the same in UTF-8:
  // runs of it are copied whole, and only the bytes from 0x80 up are encoded.
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = at;
    while (end < bytes.size() && bytes[end] < 0x80) ++end;
    out.append(reinterpret_cast<const char*>(bytes.data() + at), end - at);
    // The post-increment moves end past the encoded byte, so the next run starts after it. Each
    // such byte becomes two in the output, which can outgrow the reserved size.
    if (end < bytes.size()) append_utf8(out, bytes[end++]);
    at = end;
  }
  return out;
}

std::string latin1_to_string(std::string_view bytes) {
  return latin1_to_string(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string utf16_to_string(std::span<const std::uint16_t> units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
      // low half is then skipped so it is not decoded again.
      append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
      continue;
    }
    append_utf8(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacementChar : u);
  }
  return out;
}

std::string utf16_bytes_to_string(std::span<const std::uint8_t> bytes, bool big_endian) {
  std::vector<std::uint16_t> units;
  units.reserve(bytes.size() / 2);
  // Testing i + 1 leaves out a last odd byte and also holds for empty input, where size() - 1
  // would wrap.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const std::uint8_t hi = big_endian ? bytes[i] : bytes[i + 1];
    const std::uint8_t lo = big_endian ? bytes[i + 1] : bytes[i];
    units.push_back(static_cast<std::uint16_t>((hi << 8) | lo));
  }
  return utf16_to_string(units);
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const DecodedCodePoint d = decode_utf8_at(bytes, pos);
    if (d.length == 0) {
      append_utf8(out, kReplacementChar);
      // Only one byte is passed over, so a truncated E2 82 yields two replacement characters, one
      // for each byte.
      ++pos;
    } else {
      out.append(bytes.substr(pos, d.length));
      pos += d.length;
    }
  }
  return out;
}

std::string hex_text(std::uint64_t value) { return fmt::format("{:#x}", value); }

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // Here max_bytes is below text.size(), so text[end] is the first byte left out and can be read.
  // For 61 E2 82 AC with a limit of 3, end moves from 3 to 1 and only the 61 is kept.
  std::size_t end = max_bytes;
  // Back over continuation bytes (10xxxxxx) to the start of the character
  // the cut would split, at most three of them.
  for (int back = 0; back < 3 && end > 0 &&
                     (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80;
       ++back) {
    --end;
  }
  // Still on a continuation byte after backing up, the cut is not inside a valid character, so the
  // full limit is used.
  if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) end = max_bytes;
  return text.substr(0, end);
}

namespace {

// Room left at a cut line's end for "... [N bytes cut]", N of up to twenty
// digits.
constexpr std::size_t kCutMarkRoom = 40;

}  // namespace

void cut_log_line(std::string& line, std::size_t dropped) {
  // A cut line has at most 984 bytes of text and a 36-byte mark, so it fits the limit and a second
  // call with nothing dropped returns here. A nonzero dropped forces the mark even on a short
  // line.
  if (line.size() <= kLogLineBytes && dropped == 0) return;
  const std::size_t kept = utf8_prefix(line, kLogLineBytes - kCutMarkRoom).size();
  // This must be computed before the resize, while line.size() is still the old length. A
  // 2000-byte ASCII line keeps 984 bytes and reports 1016 cut.
  const std::size_t cut = line.size() - kept + dropped;
  line.resize(kept);
  line += fmt::format("... [{} bytes cut]", cut);
  // Releases the capacity of the long original, which resize alone would leave allocated.
  line.shrink_to_fit();
}

std::string log_line(std::string_view head, std::string_view text) {
  const std::string_view kept = utf8_prefix(text, kLogLineBytes);
  std::string line;
  line.reserve(head.size() + kept.size());
  line += head;
  line += kept;
  // The bytes never copied are passed on so the count stays complete: a 10-byte head with 5000
  // ASCII bytes makes a 1034-byte line and 3976 dropped, reported as 4026 cut.
  cut_log_line(line, text.size() - kept.size());
  return line;
}

}  // namespace qv7::core
