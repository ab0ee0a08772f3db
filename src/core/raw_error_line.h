#pragma once
// One line on the error stream for a process that is about to end where
// nothing may be allocated and no lock may be taken (the signal thread,
// memory that has run out): its parts are put together on the stack and
// written straight to the descriptor.

#include <initializer_list>
#include <string_view>

namespace qv7::core {

// Writes the parts and a newline to standard error, the line cut short
// past kMaxRawLineBytes; a write the system interrupts is taken up again.
inline constexpr std::size_t kMaxRawLineBytes = 512;
void write_raw_error_line(std::initializer_list<std::string_view> parts);

}  // namespace qv7::core
