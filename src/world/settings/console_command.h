#pragma once
// The settings console: the console commands that read and change the
// persisted settings (configuration entries, display settings, key
// bindings, class defaults). The world's console executor passes it every
// command word it does not handle itself.
//
// Least form until the settings commands exist: no word is handled.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The reply to a command word (as typed) with its argument words; nothing
// when the word is not a settings command or lacks its arguments.
std::optional<std::string> console_command(script::Vm& vm, std::string_view word,
                                           std::span<const std::string> args);

}  // namespace qv7::world
