#pragma once
// read_native_array: the one way every list a package stores with its count
// in front is read, in native data and script records alike. Room is reserved
// for at most kMaxReservedElements before the data has shown it really holds
// that many, so a lying count costs nothing.

#include <algorithm>
#include <array>
#include <cstddef>
#include <type_traits>
#include <vector>

#include "package/package_error.h"
#include "package/reader.h"

namespace qv7::package {

inline constexpr std::size_t kMaxReservedElements = 65536;

// Reads `count` elements with `read_one(reader)`; the first failure is returned
// and the partly filled list dropped.
template <class ReadOne>
auto read_native_elements(Reader& reader, std::size_t count, ReadOne&& read_one)
    -> PResult<std::vector<typename std::invoke_result_t<ReadOne&, Reader&>::value_type>> {
  using T = typename std::invoke_result_t<ReadOne&, Reader&>::value_type;
  std::vector<T> out;
  if (count == 0) return out;
  out.reserve(std::min(count, kMaxReservedElements));
  for (std::size_t i = 0; i < count; ++i) {
    auto element = read_one(reader);
    if (!element.ok()) return core::Err{std::move(element).error()};
    out.push_back(std::move(element).value());
  }
  return out;
}

// An array count (checked by the reader against the bytes left), then the elements.
template <class ReadOne>
auto read_native_array(Reader& reader, ReadOne&& read_one)
    -> decltype(read_native_elements(reader, std::size_t{}, read_one)) {
  auto count = reader.read_array_count();
  if (!count.ok()) return core::Err{std::move(count).error()};
  return read_native_elements(reader, *count, read_one);
}

// An array count, then that many compact indices.
inline PResult<std::vector<std::int32_t>> read_compact_list(Reader& reader) {
  return read_native_array(reader, [](Reader& r) { return r.read_compact_index(); });
}

// Fills a fixed-size field element by element, in file order, with one
// reader call each (&Reader::read_f32, &Reader::read_u32, ...).
template <class T, std::size_t N>
PResult<void> read_each(Reader& reader, std::array<T, N>& out, PResult<T> (Reader::*read_one)()) {
  for (T& element : out) {
    QV7_TRY(element, (reader.*read_one)());
  }
  return {};
}

// A fixed-size field of N elements, as a value.
template <std::size_t N, class T>
PResult<std::array<T, N>> read_fixed(Reader& reader, PResult<T> (Reader::*read_one)()) {
  std::array<T, N> out;
  QV7_TRY_VOID(read_each(reader, out, read_one));
  return out;
}

}  // namespace qv7::package
