#pragma once
// Checks shared by the mesh and model decoder tests: cutting the data right
// before each top-level item must fail with Eof at that item's offset,
// needing the size of the item's first read.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "decode_checks.h"
#include "support/native_writer.h"

namespace qv7::testing {

// Sizes of the first read of an item: a compact index or array count, and
// a u32 or float.
inline constexpr std::uint64_t kNeedCompact = 1;
inline constexpr std::uint64_t kNeedWord = 4;

template <class Decode>
void expect_cut_before_each_item(const ByteVec& bytes, std::uint64_t base, const ItemStarts& starts,
                                 const std::vector<std::uint64_t>& needs, Decode decode) {
  ASSERT_EQ(starts.size(), needs.size());
  for (std::size_t k = 0; k < starts.size(); ++k) {
    package::Reader reader(std::span(bytes.data(), starts[k]), base);
    EXPECT_EQ(error_text(decode(reader)), eof_text(base + starts[k], needs[k])) << "item " << k;
  }
}

}  // namespace qv7::testing
