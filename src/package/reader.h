#pragma once
// Reader: the little-endian cursor every package decoder reads through.
// It borrows its bytes and never copies them, except to build a string.

#include <cstddef>
#include <cstdint>
#include <array>
#include <span>
#include <string>

#include "package/package_error.h"

namespace qv7::package {

using Bytes = std::span<const std::uint8_t>;

class Reader {
 public:
  Reader() = default;
  // `base` is the absolute file offset of data[0], so errors name file offsets.
  explicit Reader(Bytes data, std::uint64_t base = 0) : data_(data), base_(base) {}

  std::size_t pos() const { return pos_; }
  std::uint64_t base() const { return base_; }
  std::uint64_t absolute_pos() const { return base_ + pos_; }
  std::size_t remaining() const { return data_.size() - pos_; }
  Bytes data() const { return data_; }
  // Moves the cursor; a position past the end is an invariant break.
  void set_pos(std::size_t pos);

  // Inline: the decoders read most of a package a byte at a time.
  PResult<std::uint8_t> read_u8() {
    if (pos_ >= data_.size()) return eof_error(1);
    return data_[pos_++];
  }
  PResult<std::uint16_t> read_u16();
  PResult<std::uint32_t> read_u32();
  PResult<std::int32_t> read_i32();
  PResult<float> read_f32();
  PResult<std::uint64_t> read_u64();
  PResult<std::array<std::uint8_t, 16>> read_guid();
  PResult<void> skip(std::uint64_t n);
  PResult<Bytes> read_bytes(std::uint64_t n);
  Bytes read_rest();

  PResult<std::int32_t> read_compact_index();
  // A compact-index element count, plausible for the bytes that remain.
  PResult<std::size_t> read_array_count();
  PResult<Bytes> read_lazy_byte_array();
  PResult<std::string> read_fstring();

 private:
  // Fails with Eof at the current position unless n bytes remain.
  PResult<void> need(std::uint64_t n) const {
    if (n > remaining()) return eof_error(n);
    return {};
  }
  // Eof at the current position for a read of n bytes.
  core::Err<PackageError> eof_error(std::uint64_t n) const;

  Bytes data_;
  std::size_t pos_ = 0;
  std::uint64_t base_ = 0;
};

}  // namespace qv7::package
