#pragma once
#include <string_view>

namespace qv7::core {

// A broken internal invariant: the message goes to the error stream and the
// program aborts. Never used for faults in outside input or script code.
[[noreturn]] void fatal(std::string_view message);

}  // namespace qv7::core
