#pragma once
// Names that come from the game (packages, classes, properties, natives) are
// compared by ASCII case only; the package reader uses the engine-wide
// helpers for that. Outside text is made valid with core::utf8_lossy.

#include <string>
#include <string_view>

#include "core/text.h"

namespace qv7::package {

using core::ascii_iequals;
using core::ascii_lower;

}  // namespace qv7::package
