#pragma once
// Column padding by characters (code points), not bytes or display cells,
// so a name with accents lines up like one without.

#include <cstddef>
#include <string>
#include <string_view>

namespace qv7::pkg {

// `text` followed by blanks up to `width` characters; longer text is whole.
std::string pad_right(std::string_view text, std::size_t width);

}  // namespace qv7::pkg
