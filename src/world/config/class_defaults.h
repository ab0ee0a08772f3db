#pragma once
// Class defaults from the ini files: the game's classes mark some properties
// configurable, and their default values come from the configuration rather
// than from the compiled defaults.

#include <cstdint>

#include "core/game_config.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Property flags: configurable, read under the class's own section; and
// global configurable, read under the declaring class's section and file.
inline constexpr std::uint32_t kPropertyFlagConfig = 0x4000;
inline constexpr std::uint32_t kPropertyFlagGlobalConfig = 0x40000;

// Walks every class, parents before children, and stores into its default
// values each configurable property's value from the section
// "<package>.<class>" of the class's configuration file (for a global one,
// the declaring class's section and file). A child whose compiled default
// equals its parent's first inherits the parent's configured value. Returns
// how many default values were read from the configuration.
std::uint64_t apply_config_defaults(script::Vm& vm, const core::GameConfig& config);

}  // namespace qv7::world
