/*
 * Appends integers, floats, compact indices and strings to one growing buffer. Multi-byte values
 * are split by shifts, low byte first, so the result doesn't depend on the host's byte order. Text
 * is decoded from UTF-8 to code points first, then written as single bytes or UTF-16 units behind
 * a compact length.
 */
#include "support/byte_writer.h"

#include <cstring>
#include <stdexcept>

namespace qv7::testing {

ByteWriter& ByteWriter::u8(std::uint8_t v) {
  buf_.push_back(v);
  return *this;
}

ByteWriter& ByteWriter::u16(std::uint16_t v) {
  buf_.push_back(static_cast<std::uint8_t>(v));
  buf_.push_back(static_cast<std::uint8_t>(v >> 8));
  return *this;
}

ByteWriter& ByteWriter::u32(std::uint32_t v) {
  for (int i = 0; i < 4; ++i) buf_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return *this;
}

ByteWriter& ByteWriter::f32(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return u32(bits);
}

ByteWriter& ByteWriter::u64(std::uint64_t v) {
  for (int i = 0; i < 8; ++i) buf_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return *this;
}

ByteWriter& ByteWriter::bytes(const ByteVec& b) {
  buf_.insert(buf_.end(), b.begin(), b.end());
  return *this;
}

ByteWriter& ByteWriter::bytes(const std::uint8_t* data, std::size_t n) {
  buf_.insert(buf_.end(), data, data + n);
  return *this;
}

ByteWriter& ByteWriter::zeros(std::size_t n) {
  buf_.insert(buf_.end(), n, 0);
  return *this;
}

namespace {

// Appends the shortest compact-index encoding of v. Writers call this for
// nearly every field, so it appends in place rather than through a
// temporary vector.
void append_compact(ByteVec& out, std::int32_t v) {
  const bool negative = v < 0;
  // Negating in unsigned arithmetic keeps the smallest int32 valid; its magnitude is 0x80000000.
  std::uint32_t mag = negative ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
  // The first byte holds the sign (0x80), a continuation flag (0x40) and six bits of magnitude;
  // later bytes hold seven bits under a 0x80 flag. So 100 becomes 64 01 and −100 becomes E4 01, in
  // hex.
  std::uint8_t b0 = static_cast<std::uint8_t>(mag & 0x3F);
  if (negative) b0 |= 0x80;
  mag >>= 6;
  if (mag) b0 |= 0x40;
  out.push_back(b0);
  for (int i = 0; i < 3 && mag; ++i) {
    std::uint8_t b = static_cast<std::uint8_t>(mag & 0x7F);
    mag >>= 7;
    if (mag) b |= 0x80;
    out.push_back(b);
  }
  // After 6 + 3 · 7 = 27 bits only five remain, so the fifth byte needs no flag.
  if (mag) out.push_back(static_cast<std::uint8_t>(mag & 0x1F));
}

}  // namespace

ByteVec compact_bytes(std::int32_t v) {
  ByteVec out;
  append_compact(out, v);
  return out;
}

ByteWriter& ByteWriter::compact(std::int32_t v) {
  append_compact(buf_, v);
  return *this;
}

// Continuation flags follow the width, not the value: 5 at width 3 gives 45 80 00 in hex. The
// caller must pick a width that holds the value, since higher bits are dropped.
ByteWriter& ByteWriter::compact_width(std::int32_t v, int width) {
  if (width < 1 || width > 5) throw std::invalid_argument("compact width 1..5");
  const bool negative = v < 0;
  std::uint32_t mag = negative ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
  ByteVec out;
  std::uint8_t b0 = static_cast<std::uint8_t>(mag & 0x3F);
  if (negative) b0 |= 0x80;
  if (width > 1) b0 |= 0x40;
  out.push_back(b0);
  mag >>= 6;
  for (int i = 1; i < width; ++i) {
    const bool last = i == width - 1;
    if (i == 4) {
      out.push_back(static_cast<std::uint8_t>(mag & 0x1F));
      break;
    }
    std::uint8_t b = static_cast<std::uint8_t>(mag & 0x7F);
    if (!last) b |= 0x80;
    out.push_back(b);
    mag >>= 7;
  }
  return bytes(out);
}

// The lead byte alone decides the length, and continuation bytes aren't checked. C3 A9 gives 3,
// then (3 << 6) | 0x29 = 0xE9. A sequence cut off by the end yields the bits read so far.
std::vector<std::uint32_t> utf8_code_points(std::string_view text) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    std::uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k <= extra && i + k < text.size(); ++k) {
      cp = (cp << 6) | (static_cast<std::uint8_t>(text[i + k]) & 0x3F);
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

// The length counts the final NUL, so "abc" gets 4 and empty text gets 1. A code point that is too
// large throws after the prefix and earlier characters are already in the buffer.
ByteWriter& ByteWriter::fstring(std::string_view text) {
  const auto cps = utf8_code_points(text);
  compact(static_cast<std::int32_t>(cps.size() + 1));
  for (std::uint32_t cp : cps) {
    if (cp > 0xFF) throw std::invalid_argument("Latin-1 string with a code point above U+00FF");
    u8(static_cast<std::uint8_t>(cp));
  }
  return u8(0);
}

// The negative length counts UTF-16 units, not characters: U+1F600 becomes D83D DE00, and with the
// NUL its prefix is −3.
ByteWriter& ByteWriter::fstring_utf16(std::string_view text) {
  std::vector<std::uint16_t> units;
  for (std::uint32_t cp : utf8_code_points(text)) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      units.push_back(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
      units.push_back(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      units.push_back(static_cast<std::uint16_t>(cp));
    }
  }
  units.push_back(0);
  compact(-static_cast<std::int32_t>(units.size()));
  for (std::uint16_t u : units) u16(u);
  return *this;
}

ByteWriter& ByteWriter::fstring_raw(std::int32_t length, const ByteVec& payload) {
  compact(length);
  return bytes(payload);
}

ByteWriter& ByteWriter::lazy_bytes(const ByteVec& b, std::uint64_t base) {
  // The count is encoded first because its own size is part of the end offset. With base 100, an
  // empty buffer and 3 bytes, the end is 100 + 4 + 1 + 3 = 108.
  const ByteVec count = compact_bytes(static_cast<std::int32_t>(b.size()));
  const std::uint64_t end = base + buf_.size() + 4 + count.size() + b.size();
  u32(static_cast<std::uint32_t>(end));
  bytes(count);
  return bytes(b);
}

void ByteWriter::patch_u32(std::size_t at, std::uint32_t v) {
  // A patch only overwrites: all four bytes must already exist, and the buffer never grows here.
  if (at + 4 > buf_.size()) throw std::out_of_range("patch_u32 past the end");
  for (int i = 0; i < 4; ++i) buf_[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace qv7::testing
