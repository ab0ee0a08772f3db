#include "world/settings/console_command.h"

namespace qv7::world {

std::optional<std::string> console_command(script::Vm& /*vm*/, std::string_view /*word*/,
                                           std::span<const std::string> /*args*/) {
  return std::nullopt;
}

}  // namespace qv7::world
