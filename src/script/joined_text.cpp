/*
 * Builds a runtime error stating the refused size and the limit, comparing neither itself.
 */
#include "script/joined_text.h"

#include <fmt/format.h>

namespace qv7::script {

ScriptError joined_text_too_long(std::size_t bytes) {
  return ScriptError::runtime(
      fmt::format("text of {} bytes refused (limit {})", bytes, kMaxJoinedTextBytes));
}

}  // namespace qv7::script
