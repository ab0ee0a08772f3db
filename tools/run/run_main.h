#pragma once
// qv7-run's top level: the command table, argument rules, the usage line and
// exit codes. Reports go to `out`; the usage line and "error: " lines to `err`.

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace qv7::run {

// A command's outcome: the exit code, or an error's display text.
struct CommandError {
  std::string text;
};
using CommandOutcome = std::variant<std::uint32_t, CommandError>;

// `args` are the process arguments after the program name. Returns the exit
// code: the command's own, 1 after an error, 2 after a usage error.
int run_main(std::span<const std::string> args, std::ostream& out, std::ostream& err);

// A tick-count word: an optional "+" and decimal digits, at most 2^32-1;
// anything else gives none (the caller then uses its default).
std::optional<std::uint32_t> parse_tick_count(std::string_view word);

}  // namespace qv7::run
