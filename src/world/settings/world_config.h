#pragma once
// Typed reads and the one write of the running level's configuration, for
// the input pass (mouse settings) and the settings console. The readers
// never fail: without an attached World they give their default.

#include <optional>
#include <string>
#include <string_view>

#include "script/script_error.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The value of the user layer, else of the defaults layer; none when the
// key is missing or no World is attached.
std::optional<std::string> world_config_get(script::Vm& vm, std::string_view section,
                                            std::string_view key);
// "1", "on", "yes" and "true" (trimmed, any letter case) are true; any
// other text, the empty one included, is false.
bool world_config_bool(script::Vm& vm, std::string_view section, std::string_view key,
                       bool fallback);
// The trimmed value as a 32-bit float; the fallback when it does not parse.
float world_config_float(script::Vm& vm, std::string_view section, std::string_view key,
                         float fallback);

// Sets the value in the settings and user layers and saves the settings
// file. Whether the value was taken: false when the text was refused
// (nothing changed). A refusal or a failed write (the value stays set for
// this run) is written to the error log. Fails with "no world loaded"
// without an attached World.
script::SResult<bool> world_config_set(script::Vm& vm, std::string_view section,
                                       std::string_view key, std::string_view value);

}  // namespace qv7::world
