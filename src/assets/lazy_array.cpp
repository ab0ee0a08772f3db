#include "assets/lazy_array.h"

#include <fmt/format.h>

namespace qv7::assets {

package::PResult<void> check_lazy_array_end(const package::Reader& reader,
                                            std::int32_t skip_offset) {
  const std::uint64_t end = reader.absolute_pos();
  // Widened with its sign: a negative offset never matches and prints as its
  // 64-bit two's complement.
  const auto expected = static_cast<std::uint64_t>(static_cast<std::int64_t>(skip_offset));
  if (end == expected) return {};
  return package::format_error(
      fmt::format("lazy array ends at {:#x}, skip offset says {:#x}", end, expected));
}

}  // namespace qv7::assets
