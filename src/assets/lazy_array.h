#pragma once
// read_lazy_array: a list that the file prefixes with the absolute offset at
// which it ends. The offset was meant for skipping the list unread; we always
// read the elements and use the offset only to verify where they stopped, so
// a list written with the wrong length is caught instead of misaligning every
// field after it.

#include <cstdint>

#include "package/native_array.h"
#include "package/package_error.h"
#include "package/reader.h"

namespace qv7::assets {

// Succeeds when the reader's absolute position equals `skip_offset`.
package::PResult<void> check_lazy_array_end(const package::Reader& reader,
                                            std::int32_t skip_offset);

// A signed 32-bit skip offset, then an array of elements read by `read_one`.
template <class ReadOne>
auto read_lazy_array(package::Reader& reader, ReadOne&& read_one)
    -> decltype(package::read_native_array(reader, read_one)) {
  auto skip_offset = reader.read_i32();
  if (!skip_offset.ok()) return core::Err{std::move(skip_offset).error()};
  auto elements = package::read_native_array(reader, read_one);
  if (!elements.ok()) return elements;
  auto end = check_lazy_array_end(reader, *skip_offset);
  if (!end.ok()) return core::Err{std::move(end).error()};
  return elements;
}

}  // namespace qv7::assets
