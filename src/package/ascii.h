#pragma once
// Names that come from the game (packages, classes, properties, natives) are
// compared by ASCII case only; the package reader uses the engine-wide
// helpers for that and for showing outside text safely.

#include <string>
#include <string_view>

#include "core/text.h"

namespace qv7::package {

using core::ascii_iequals;
using core::ascii_lower;

// Every byte sequence that is not valid UTF-8 shows as U+FFFD.
inline std::string lossy_utf8(std::string_view bytes) { return core::utf8_lossy(bytes); }

}  // namespace qv7::package
