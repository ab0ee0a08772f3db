/*
 * Turns a failed save into text: a file with its reason, or a slot line that is logged and also
 * handed back.
 */
#include "world/save/save_error.h"

#include <fmt/format.h>

#include "core/text.h"
#include "world/lib/world_access.h"

namespace qv7::world {

std::string SaveError::text() const { return core::utf8_lossy(file.string()) + ": " + reason; }

std::string log_unwritten_save(World& world, std::int32_t slot, std::string_view detail) {
  std::string line = fmt::format("save: slot {} not written: {}", slot, detail);
  append_error_log(world, line);
  return line;
}

}  // namespace qv7::world
