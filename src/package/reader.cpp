/*
 * Implements the bounds-checked reads of the cursor. The fixed-size reads, skip and read_bytes
 * check the remaining length before moving, so a failure there leaves the position unchanged. The
 * composite reads are built from these and can fail with the cursor part way through a value. Byte
 * results are views into the reader's data, while strings are converted into new storage.
 */
#include "package/reader.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "core/text.h"

namespace qv7::package {
namespace {

// Array counts are plausible up to eight elements per remaining byte, and
// never fewer than this many elements.
constexpr std::uint64_t kMinRemainingForCount = 16;
// With 100 bytes left the limit is 800 elements; with 10 left the minimum of 16 applies and the
// limit is 128.
constexpr std::uint64_t kElementsPerByte = 8;

// Copying with memcpy allows p to be unaligned, which a pointer cast would not. The caller must
// have checked that sizeof(T) bytes remain.
template <class T>
T load_le(const std::uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof(T));  // the format and every host we build on are little-endian
  return value;
}

}  // namespace

// A position equal to the data size is accepted and leaves nothing to read.
void Reader::set_pos(std::size_t pos) {
  if (pos > data_.size()) core::fatal("Reader::set_pos past the end of its data");
  pos_ = pos;
}

core::Err<PackageError> Reader::eof_error(std::uint64_t n) const {
  return core::Err{PackageError::eof(absolute_pos(), n)};
}

PResult<std::uint16_t> Reader::read_u16() {
  QV7_TRY_VOID(need(2));
  auto v = load_le<std::uint16_t>(data_.data() + pos_);
  pos_ += 2;
  return v;
}

PResult<std::uint32_t> Reader::read_u32() {
  QV7_TRY_VOID(need(4));
  auto v = load_le<std::uint32_t>(data_.data() + pos_);
  pos_ += 4;
  return v;
}

PResult<std::int32_t> Reader::read_i32() {
  QV7_TRY(std::uint32_t v, read_u32());
  return static_cast<std::int32_t>(v);
}

PResult<float> Reader::read_f32() {
  QV7_TRY(std::uint32_t v, read_u32());
  float f;
  std::memcpy(&f, &v, sizeof f);
  return f;
}

PResult<std::uint64_t> Reader::read_u64() {
  QV7_TRY_VOID(need(8));
  auto v = load_le<std::uint64_t>(data_.data() + pos_);
  pos_ += 8;
  return v;
}

PResult<std::array<std::uint8_t, 16>> Reader::read_guid() {
  QV7_TRY_VOID(need(16));
  std::array<std::uint8_t, 16> guid;
  std::memcpy(guid.data(), data_.data() + pos_, 16);
  pos_ += 16;
  return guid;
}

// n is narrowed to size_t only after need() has bounded it by the remaining length, so the cast
// loses nothing.
PResult<void> Reader::skip(std::uint64_t n) {
  QV7_TRY_VOID(need(n));
  pos_ += static_cast<std::size_t>(n);
  return {};
}

PResult<Bytes> Reader::read_bytes(std::uint64_t n) {
  QV7_TRY_VOID(need(n));
  Bytes view = data_.subspan(pos_, static_cast<std::size_t>(n));
  pos_ += static_cast<std::size_t>(n);
  return view;
}

Bytes Reader::read_rest() {
  Bytes view = data_.subspan(pos_);
  pos_ = data_.size();
  return view;
}

// The first byte holds the sign in bit 7, a continuation flag in bit 6 and six value bits; later
// bytes use bit 7 as the flag. 0x41 0x02 gives 1 | (2 << 6) = 129, and 0xC1 0x02 gives -129.
PResult<std::int32_t> Reader::read_compact_index() {
  QV7_TRY(std::uint8_t b0, read_u8());
  std::uint32_t magnitude = b0 & 0x3Fu;
  bool more = (b0 & 0x40u) != 0;
  // Bytes 1..3 carry seven bits each at positions 6, 13 and 20.
  for (int shift = 6; more && shift <= 20; shift += 7) {
    QV7_TRY(std::uint8_t b, read_u8());
    magnitude |= static_cast<std::uint32_t>(b & 0x7Fu) << shift;
    more = (b & 0x80u) != 0;
  }
  if (more) {
    QV7_TRY(std::uint8_t b4, read_u8());
    // A fifth byte is the last one allowed, so its continuation bit is an error. The reported
    // offset is just past that byte.
    if (b4 & 0x80u) {
      return format_error(fmt::format("compact index too long at {:#x}", absolute_pos()));
    }
    // Only bits 0-4 fit in 32 bits; bits 5 and 6 fall off the top.
    magnitude |= static_cast<std::uint32_t>(b4) << 27;
  }
  // Negating as unsigned avoids signed overflow when the magnitude is 0x80000000.
  if (b0 & 0x80u) magnitude = 0u - magnitude;
  return static_cast<std::int32_t>(magnitude);
}

PResult<std::size_t> Reader::read_array_count() {
  QV7_TRY(std::int32_t count, read_compact_index());
  // Measured after the count has been consumed, so the limit depends on the bytes that follow it.
  const std::uint64_t rest = remaining();
  const std::uint64_t limit = kElementsPerByte * std::max(rest, kMinRemainingForCount);
  if (count < 0 || static_cast<std::uint64_t>(count) > limit) {
    return format_error(fmt::format("bad array count {} at {:#x}", count, absolute_pos()));
  }
  return static_cast<std::size_t>(count);
}

// The stored skip offset is the absolute position just past the data, so the reader's base must be
// right. With the offset field at 0x100, a one-byte count of 3 and three data bytes, it must be
// 0x108.
PResult<Bytes> Reader::read_lazy_byte_array() {
  QV7_TRY(std::int32_t skip_offset, read_i32());
  QV7_TRY(std::size_t n, read_array_count());
  QV7_TRY(Bytes bytes, read_bytes(n));
  const std::uint64_t end = absolute_pos();
  const auto expected = static_cast<std::int64_t>(skip_offset);
  if (expected < 0 || static_cast<std::uint64_t>(expected) != end) {
    // A negative skip offset prints as its 64-bit two's complement.
    return format_error(fmt::format("lazy byte array ends at {:#x}, skip offset says {:#x}", end,
                                    static_cast<std::uint64_t>(expected)));
  }
  return bytes;
}

PResult<std::string> Reader::read_fstring() {
  QV7_TRY(std::int32_t length, read_compact_index());
  std::string out;
  if (length == 0) return out;
  if (length > 0) {
    QV7_TRY(Bytes bytes, read_bytes(static_cast<std::uint64_t>(length)));
    // A positive length guarantees at least one byte, so back() is valid. One final NUL is
    // dropped, and its absence is tolerated.
    if (bytes.back() == 0) bytes = bytes.first(bytes.size() - 1);
    return core::latin1_to_string(bytes);
  }
  // Negative: UTF-16 code units, counted in 64 bits so -INT32_MIN cannot wrap.
  const std::uint64_t units = static_cast<std::uint64_t>(-static_cast<std::int64_t>(length));
  QV7_TRY(Bytes bytes, read_bytes(2 * units));
  // One final NUL unit is dropped; unpaired surrogates become U+FFFD.
  if (bytes[bytes.size() - 2] == 0 && bytes[bytes.size() - 1] == 0) {
    bytes = bytes.first(bytes.size() - 2);
  }
  return core::utf16_bytes_to_string(bytes, /*big_endian=*/false);
}

}  // namespace qv7::package
