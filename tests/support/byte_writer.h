#pragma once
// ByteWriter: writes the package format's primitives byte for byte, including
// the malformed forms tests need (over-long compact indices, lying counts).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv7::testing {

using ByteVec = std::vector<std::uint8_t>;

class ByteWriter {
 public:
  ByteWriter& u8(std::uint8_t v);
  ByteWriter& u16(std::uint16_t v);
  ByteWriter& u32(std::uint32_t v);
  ByteWriter& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
  ByteWriter& f32(float v);
  ByteWriter& u64(std::uint64_t v);
  ByteWriter& bytes(const ByteVec& b);
  ByteWriter& bytes(const std::uint8_t* data, std::size_t n);
  ByteWriter& zeros(std::size_t n);

  // The shortest compact-index encoding of v.
  ByteWriter& compact(std::int32_t v);
  // A compact index forced to exactly `width` bytes (1..5), with continuation
  // bits set on the padding bytes: the over-long forms real files may hold.
  ByteWriter& compact_width(std::int32_t v, int width);

  // Strings with a compact length prefix. Latin-1: the bytes plus a final NUL;
  // `text` is UTF-8 and must only hold code points up to U+00FF.
  ByteWriter& fstring(std::string_view text);
  // UTF-16 form (negative length), with a final NUL unit. `text` is UTF-8.
  ByteWriter& fstring_utf16(std::string_view text);
  // Raw form: the given length prefix and raw payload, for malformed strings.
  ByteWriter& fstring_raw(std::int32_t length, const ByteVec& payload);

  // A lazy byte array: skip offset (absolute end, given the absolute offset
  // at which this writer's byte 0 will sit), count, bytes.
  ByteWriter& lazy_bytes(const ByteVec& b, std::uint64_t base);

  // Patches a u32 at an earlier position.
  void patch_u32(std::size_t at, std::uint32_t v);

  std::size_t size() const { return buf_.size(); }
  const ByteVec& data() const { return buf_; }
  ByteVec take() { return std::move(buf_); }

 private:
  ByteVec buf_;
};

// Every element of a float or u32 array, in order.
template <class Array>
void write_floats(ByteWriter& w, const Array& values) {
  for (float v : values) w.f32(v);
}

template <class Array>
void write_u32s(ByteWriter& w, const Array& values) {
  for (std::uint32_t v : values) w.u32(v);
}

// The bytes of one compact index, for tests that compose by hand.
ByteVec compact_bytes(std::int32_t v);

// Decodes UTF-8 into code points (test inputs are valid UTF-8).
std::vector<std::uint32_t> utf8_code_points(std::string_view text);

}  // namespace qv7::testing
