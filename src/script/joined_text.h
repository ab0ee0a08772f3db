#pragma once
// The one limit on texts that natives build from their arguments (joining,
// formatting, case mapping, Localize's stand-in text): a script that feeds
// a native its own result in a loop would otherwise fill memory within a
// few dozen calls. No text a level builds comes near a mebibyte.

#include <cstddef>

#include "script/script_error.h"

namespace qv7::script {

inline constexpr std::size_t kMaxJoinedTextBytes = std::size_t{1} << 20;

// The error a native fails with instead of building a text of `bytes`:
// "text of {} bytes refused (limit 1048576)".
ScriptError joined_text_too_long(std::size_t bytes);

}  // namespace qv7::script
