#pragma once
// "hex": a window of one object's raw serialised bytes, sixteen a row, with
// each row's complete four-byte groups also read as little-endian floats.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "core/result.h"
#include "pkg/table_reports.h"

namespace qv7::pkg {

// "0x" (lower-case x) then hexadecimal digits, or decimal digits; either
// with an optional "+" before the digits. Errors are the display texts
// "cannot parse integer from empty string", "invalid digit found in string"
// and "number too large to fit in target type".
core::Result<std::uint64_t, std::string> parse_offset(std::string_view text);

CommandResult cmd_hex(const std::string& folder, const std::string& package_name,
                      const std::string& path, const std::string& start_text,
                      const std::string& count_text, std::ostream& out, std::ostream& err);

}  // namespace qv7::pkg
